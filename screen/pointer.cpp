// The presses of the mouse's buttons, kept in the order they came until the game has
// turned each into its keys.
#include "screen/pointer.h"

#include "screen/layer.h"

namespace {

constexpr int QueueSize = 8;

PointerPress queue[QueueSize];
int queueHead = 0;
int queueCount = 0;
uint32_t serial = 0;
// On only while the game waits in a place that takes presses.
bool listening = false;

}  // namespace

void layer::ResetPointer() {
    queueHead = 0;
    queueCount = 0;
    listening = false;
}

void PushPointerPress(int x, int y, int button) {
    if (!listening || queueCount == QueueSize) return;
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
    if (button != PointerLeft && button != PointerRight) return;
    queue[(queueHead + queueCount) % QueueSize] = {x, y, button, ++serial};
    ++queueCount;
}

bool WaitKeyOrPointer() {
    listening = true;
    bool key = false;
    while (!(key = KeyWaiting()) && queueCount == 0) {
    }
    listening = false;
    return key;
}

bool WaitKeyOrPointerWithin(uint32_t milliseconds) {
    listening = true;
    const bool key = KeyWaitingWithin(queueCount > 0 ? 0 : milliseconds);
    listening = false;
    return key;
}

bool PeekPointerPress(PointerPress& press) {
    if (queueCount == 0) return false;
    press = queue[queueHead];
    return true;
}

void SpendPointerPress() {
    if (queueCount == 0) return;
    queueHead = (queueHead + 1) % QueueSize;
    --queueCount;
}

void DropPointerPresses() {
    queueHead = 0;
    queueCount = 0;
}

namespace {

// In a wait for any key a click is a key with no other effect there: a space.
void PressSpaceForClicks() {
    DropPointerPresses();
    const uint8_t space = ' ';
    PushKeyPress(&space, 1);
}

}  // namespace

void WaitKeyOrClick() {
    if (!WaitKeyOrPointer()) PressSpaceForClicks();
}

bool KeyOrClickWaiting() {
    listening = true;
    const bool key = KeyWaiting();
    listening = false;
    if (key || queueCount == 0) return key;
    PressSpaceForClicks();
    return true;
}
