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
    const bool key = KeyWaitingWithin(milliseconds);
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

bool layer::PressWaiting() { return listening && queueCount > 0; }

// Only the press that ends the wait is spent there: one that came after it belongs to
// whatever the game does next, and nothing is left behind in its place, so that the
// next wait for a command takes the next click as a command.
bool WaitKeyOrClick() {
    if (WaitKeyOrPointer()) return true;
    SpendPointerPress();
    return false;
}

bool KeyOrClickWaiting() {
    listening = true;
    const bool key = KeyWaiting();
    listening = false;
    return key || queueCount > 0;
}
