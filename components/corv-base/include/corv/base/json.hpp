#pragma once
#include "corv/base/json/codec.hpp"
