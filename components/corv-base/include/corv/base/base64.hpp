#pragma once
// Base64 with the standard alphabet and "=" padding (pictures handed to the
// page, request bodies of outside services).

#include <string>
#include <string_view>

namespace corv {

std::string encode_base64(std::string_view bytes);

}  // namespace corv
