// A byte source for key tests: hands out `typed` byte by byte, then `after` for good.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/screen_io.hpp"

namespace testing_support {

inline ondrix::screen_io::ByteSource typedBytes(std::string typed,
                                                ondrix::KeyRead after = ondrix::KeyRead::Nothing) {
    auto at = std::make_shared<std::size_t>(0);
    return [typed = std::move(typed), after, at](char& byte) {
        if (*at >= typed.size()) return after;
        byte = typed[(*at)++];
        return ondrix::KeyRead::Byte;
    };
}

}  // namespace testing_support
