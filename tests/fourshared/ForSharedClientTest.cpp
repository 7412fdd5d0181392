#include "fourshared/ForSharedClient.h"
#include <gtest/gtest.h>
