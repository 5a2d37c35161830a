// The glim library: Micro QR Code symbols written from a text (encode.h) and
// read from a picture (read.h), each ending in a status (status.h). Link
// glim::glim (CMake, find_package(glim CONFIG)) or `pkg-config --cflags
// --libs glim`; C++20.
#pragma once

#include "glim/bitmap.h"
#include "glim/encode.h"
#include "glim/grade.h"
#include "glim/read.h"
#include "glim/status.h"
