// Tests of the report line model.
#include <gtest/gtest.h>
