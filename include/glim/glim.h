// The glim library: Micro QR Code symbols written from a text (encode.h),
// read from a picture (read.h) and graded for their print quality
// (grade.h), each ending in a status (status.h). Link glim::glim (CMake,
// find_package(glim CONFIG)) or `pkg-config --cflags --libs glim`; C++20.
#pragma once

#include "glim/encode.h"
#include "glim/read.h"
#include "glim/grade.h"
#include "glim/bitmap.h"
#include "glim/status.h"
