// The names under which the host knows this driver and stores its settings.
#pragma once

#include "vesk/RoboHost.h"

namespace vesk {

constexpr char kComposerName[] = "Primera Composer";

struct Switch {
    const char* key;
    int defaultValue;

    bool IsOnIn(IRoboSettings& settings) const {
        return settings.GetIntSetting(key, defaultValue) != 0;
    }
};

constexpr Switch kPrintBeforeBurn = {"PrintBeforeBurn", 0};
// The next disc is burned while a label prints. Only for labels printed after burning.
constexpr Switch kParallelize = {"Parallelize", 1};

}  // namespace vesk
