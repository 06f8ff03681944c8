// Tests of the chart decimation.
#include <gtest/gtest.h>
