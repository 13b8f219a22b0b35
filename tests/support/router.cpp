// The router fixture is built from the sources of this folder.
