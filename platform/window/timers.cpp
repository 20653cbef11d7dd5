/*
 * Keeps one list entry per running timer and drives each through an FLTK timeout whose callback
 * sends WM_TIMER to the window by handle. The entry's address is the timeout's data, so the entry
 * must stay in place until the timeout is removed. Each entry also records its due time in the
 * round clock's nanoseconds, which the idle wait asks for.
 */
#include "platform/window/timers.h"

#include <FL/Fl.H>

#include <algorithm>
#include <climits>
#include <list>

#include "platform/clock/clock.h"
#include "platform/wait/wait.h"
#include "platform/window/application.h"
#include "platform/window/window.h"

namespace win {
namespace {

struct Timer {
  HWND window;
  uint16_t id;
  unsigned elapseMs;
  int64_t dueNs;
};

std::list<Timer>& Timers() {
  static std::list<Timer> timers;
  return timers;
}

void Fire(void* data) {
  auto* t = static_cast<Timer*>(data);
  timing::NextReading();  // the window system's wait ended: a new round
  t->dueNs = timing::RoundNs() + int64_t(t->elapseMs) * 1'000'000;
  // Rescheduled before the message goes out, so that a KillTimer in the handler finds the pending
  // timeout and removes it.
  Fl::repeat_timeout(t->elapseMs / 1000.0, Fire, t);
  HWND window = t->window;
  uint16_t id = t->id;
  // The handler may kill this timer: nothing of t is used after it.
  if (!SendMessage(window, WM_TIMER, id, 0)) KillTimer(window, id);
}

}  // namespace

uint16_t SetTimer(HWND window, uint16_t id, unsigned elapseMs) {
  if (!FindWindow(window) || !OpenDisplay()) return 0;
  KillTimer(window, id);
  // Without this an interval of 0 would come due again at once, without end.
  elapseMs = std::max(elapseMs, 1u);
  Timers().push_back({window, id, elapseMs, timing::RoundNs() + int64_t(elapseMs) * 1'000'000});
  Fl::add_timeout(elapseMs / 1000.0, Fire, &Timers().back());
  return id ? id : 1;
}

bool KillTimer(HWND window, uint16_t id) {
  auto& timers = Timers();
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->window == window && it->id == id) {
      Fl::remove_timeout(Fire, &*it);
      timers.erase(it);
      return true;
    }
  }
  return false;
}

bool TimerDue() {
  int64_t now = timing::RoundNs();
  for (const Timer& t : Timers())
    if (t.dueNs <= now) return true;
  return false;
}

void WantNextTimer() {
  for (const Timer& t : Timers()) idle::WantAt(t.dueNs);
}

}  // namespace win
