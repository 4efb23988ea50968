// Random sources for tests: scripted values in order, or a seed's long, varied sequence.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "base/platform.hpp"

namespace testing_support {

// What a scripted source hands out once its values are used up.
enum class AfterScript {
    Zeros,   // zeros from then on
    Repeat,  // the values again, from the first
    Fail,    // zeros, each draw recorded as a test failure
};

// Copies of the source share one position in the script.
inline ondrix::RandomSource scriptedRandom(std::vector<int> values = {},
                                           AfterScript after = AfterScript::Zeros) {
    struct Script {
        std::vector<int> values;
        std::size_t next = 0;
    };
    auto script = std::make_shared<Script>(Script{std::move(values)});
    return [script, after] {
        if (script->next == script->values.size() && after == AfterScript::Repeat) script->next = 0;
        if (script->next < script->values.size()) return script->values[script->next++];
        if (after == AfterScript::Fail) ADD_FAILURE() << "more draws than scripted";
        return 0;
    };
}

// Non-negative values, the same for the same seed.
inline ondrix::RandomSource seededRandom(unsigned seed) {
    return [engine = std::minstd_rand(seed)]() mutable { return static_cast<int>(engine()); };
}

}  // namespace testing_support
