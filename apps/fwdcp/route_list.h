// The routes of fwdcp's file, read without the TOML library. A file of a million routes is nearly all
// `[[route]]` tables, and the library takes seconds to build its tree of them; this reader takes the tables
// in the forms that files are written in, and leaves the rest of the file to the library.
//
// It takes a table only if it is sure to read it as the library would: a `[[route]]` header, then lines of
// `prefix`, `vrf` or `via`, each once, with a string in double or single quotes, a decimal number or an array
// of such strings (over several lines if need be), and blanks and comments between. A table in any other
// form, or any byte that it has not been taught (an escape, a character beyond ASCII), and it takes nothing:
// the library then reads the whole file, as it would have alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace fwd {

class progress_line;

// A value of a route's table, as the file gives it.
enum class listed_kind : u8 { absent, text, number, list };

struct listed_value {
    listed_kind kind = listed_kind::absent;
    u32 line = 0;
    std::string_view text = {};  // between the quotes
    i64 number = 0;
    u32 first = 0, count = 0;  // of a list, in route_list::items
};

struct listed_route {
    u32 line;  // of the header
    listed_value prefix, vrf, via;
};

struct route_list {
    std::string_view file;  // its name
    std::string rest;       // the file with the lines of the routes' tables left blank, for the library
    std::vector<listed_route> routes;
    std::vector<listed_value> items;
};

// Nothing unless every `[[route]]` table of the file is in those forms. The strings point into `text`.
std::optional<route_list> list_routes(std::string_view file, std::string_view text,
                                      progress_line* progress = nullptr);

}  // namespace fwd
