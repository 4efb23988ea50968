// A random source for game tests: hands out the scripted values in order, then zeros.
#pragma once

#include <deque>
#include <initializer_list>
#include <memory>

#include "base/platform.hpp"

namespace testing_support {

inline ondrix::RandomSource scriptedRandom(std::initializer_list<int> values = {}) {
    auto left = std::make_shared<std::deque<int>>(values);
    return [left] {
        if (left->empty()) return 0;
        int value = left->front();
        left->pop_front();
        return value;
    };
}

}  // namespace testing_support
