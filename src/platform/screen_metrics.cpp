// The fixed facts of the screen that projects ask for (platform/host_services.h), the same on every
// system: the sizes of this engine's own window parts.
#include "platform/host_services.h"

namespace qm::platform {

int systemMetric(int index) {
    // The numbers projects ask for, with the sizes of this engine's window parts.
    struct Metric {
        int index, value;
    };
    static const Metric kMetrics[] = {
        {0, 1024}, {1, 768},  // the screen
        {2, 16},   {3, 16},   // vertical scroll bar width, horizontal scroll bar height
        {4, 20},              // caption height
        {5, 1},    {6, 1},    // border
        {7, 3},    {8, 3},    // dialog frame
        {11, 32},  {12, 32},  // icon
        {13, 32},  {14, 32},  // cursor
        {15, 20},             // menu bar
        {19, 1},              // a mouse is present
        {43, 3},              // mouse buttons
    };
    for (const Metric& m : kMetrics)
        if (m.index == index) return m.value;
    return 0;
}

int fixedFontWidth() { return 8; }
int fixedFontHeight() { return 16; }

} // namespace qm::platform
