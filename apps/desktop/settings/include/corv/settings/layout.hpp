#pragma once
// The layout of a take belongs to the capture library; the desktop code names
// it from here.

#include "corv/capture/layout.hpp"

namespace corv::desktop {

using capture::Layout;
using capture::layout_name;
using capture::parse_layout;

}  // namespace corv::desktop
