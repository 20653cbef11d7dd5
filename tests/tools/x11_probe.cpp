// What the window tests need of the X server beyond xdotool and xclip:
//   x11_probe bells        print "BELL" for every bell rung on the display
//   x11_probe close WINDOW ask the window to close, as a window manager's close button does
//   x11_probe paints WINDOW print "PAINT <t>" for every request that draws into the window,
//                          "TITLE <t> <name>" for every new title, and "MARK <t>" when the
//                          window's property NETSUITE_PROBE_MARK is set (by the test, so that
//                          it knows when everything the server did before has been reported)
//                          (t: the server's millisecond time of the event, so that a probe
//                          that runs late does not move it)
//   x11_probe maps CLASS   print "MAP <ns> <window>" when a top-level window of that class
//                          (WM_CLASS, name or class) is mapped; ns: CLOCK_MONOTONIC when the
//                          event arrived, comparable with the starting program's clock
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int WatchBells(Display* d) {
  int opcode, event, error, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) {
    fprintf(stderr, "x11_probe: the X server has no XKB extension\n");
    return 1;
  }
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  printf("READY\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == event && reinterpret_cast<XkbEvent&>(e).any.xkb_type == XkbBellNotify) {
      printf("BELL\n");
      fflush(stdout);
    }
  }
}

int WatchPaints(Display* d, Window w) {
  int event, error;
  if (!XDamageQueryExtension(d, &event, &error)) {
    fprintf(stderr, "x11_probe: the X server has no DAMAGE extension\n");
    return 1;
  }
  XSelectInput(d, w, PropertyChangeMask);
  Atom mark = XInternAtom(d, "NETSUITE_PROBE_MARK", False);
  // Raw rectangles: an event for each rectangle of each drawing request, the last one of a
  // request without "more".
  XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);
  printf("READY\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == event + XDamageNotify) {
      const auto& damage = reinterpret_cast<XDamageNotifyEvent&>(e);
      if (damage.more) continue;
      printf("PAINT %lu\n", damage.timestamp);
    } else if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME) {
      char* name = nullptr;
      XFetchName(d, w, &name);
      printf("TITLE %lu %s\n", e.xproperty.time, name ? name : "");
      if (name) XFree(name);
    } else if (e.type == PropertyNotify && e.xproperty.atom == mark) {
      printf("MARK %lu\n", e.xproperty.time);
    } else {
      continue;
    }
    fflush(stdout);
  }
}

bool HasClass(Display* d, Window w, const char* wanted) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  bool match = (hint.res_name && strcmp(hint.res_name, wanted) == 0) ||
               (hint.res_class && strcmp(hint.res_class, wanted) == 0);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

int WatchMaps(Display* d, const char* wanted) {
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  printf("READY\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != MapNotify) continue;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!HasClass(d, e.xmap.window, wanted)) continue;
    printf("MAP %lld 0x%lx\n", static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec,
           e.xmap.window);
    fflush(stdout);
  }
}

int RequestClose(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "x11_probe: cannot open the display\n");
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "bells") == 0) return WatchBells(d);
  if (argc == 3 && strcmp(argv[1], "close") == 0) return RequestClose(d, Window(strtoul(argv[2], nullptr, 0)));
  if (argc == 3 && strcmp(argv[1], "paints") == 0) return WatchPaints(d, Window(strtoul(argv[2], nullptr, 0)));
  if (argc == 3 && strcmp(argv[1], "maps") == 0) return WatchMaps(d, argv[2]);
  fprintf(stderr, "usage: x11_probe bells | x11_probe close WINDOW | x11_probe paints WINDOW | "
                  "x11_probe maps CLASS\n");
  return 2;
}
