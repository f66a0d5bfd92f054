// Starts a program and reports when its first top-level window with a given title is mapped (viewable)
// and when the program first draws into that window, in milliseconds from just before the fork. Event
// driven (SubstructureNotify on the root, DAMAGE on each new top-level), so nothing polls the server.
// The server reports the map itself as damage of the whole window, ahead of anything the program draws:
// the first damage after the map is skipped.
// Also closes a window the way a window manager would (WM_DELETE_WINDOW), for scripted runs without one.
//
//   window_probe launch [--title PREFIX] [--min-width PX] [--timeout-ms MS] [--log FILE] -- PROGRAM [ARGS...]
//     prints "pid=N window=0xW mapped_ms=T painted_ms=T" and leaves the program running.
//   window_probe close WINDOW_ID
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Windows can vanish between an event and our look at them: such errors are expected, not fatal.
static int ignore_errors(Display* dpy, XErrorEvent* ev) {
    (void)dpy;
    (void)ev;
    return 0;
}

// The window's title starts with prefix (_NET_WM_NAME first, then WM_NAME).
static int title_matches(Display* dpy, Window w, const char* prefix) {
    const Atom names[2] = {XInternAtom(dpy, "_NET_WM_NAME", False), XA_WM_NAME};
    for (int i = 0; i < 2; ++i) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(dpy, w, names[i], 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success && data) {
            const int match = format == 8 && strncmp((const char*)data, prefix, strlen(prefix)) == 0;
            XFree(data);
            if (match) return 1;
        }
    }
    return 0;
}

static int usage(void) {
    fprintf(stderr,
            "usage: window_probe launch [--title PREFIX] [--min-width PX] [--timeout-ms MS] [--log FILE] -- PROGRAM [ARGS...]\n"
            "       window_probe close WINDOW_ID\n");
    return 2;
}

static int close_window(Display* dpy, const char* id) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window)strtoul(id, NULL, 0);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XSync(dpy, False);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "window_probe: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    if (strcmp(argv[1], "close") == 0) return argc == 3 ? close_window(dpy, argv[2]) : usage();
    if (strcmp(argv[1], "launch") != 0) return usage();

    const char* title = "VeltVPN";
    const char* log = "/dev/null";
    int min_width = 200;
    double timeout = 30000;
    int i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return usage();
        if (strcmp(argv[i], "--title") == 0) title = argv[++i];
        else if (strcmp(argv[i], "--min-width") == 0) min_width = atoi(argv[++i]);
        else if (strcmp(argv[i], "--timeout-ms") == 0) timeout = atof(argv[++i]);
        else if (strcmp(argv[i], "--log") == 0) log = argv[++i];
        else return usage();
    }
    if (i + 1 >= argc) return usage();
    char** program = argv + i + 1;

    int damage_event, damage_error;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        fprintf(stderr, "window_probe: the server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("window_probe: fork");
        return 1;
    }
    if (pid == 0) {
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        close(ConnectionNumber(dpy));
        setpgid(0, 0);
        execvp(program[0], program);
        _exit(127);
    }

    Window found = None;
    double mapped = -1, painted = -1;
    int damages = 0;
    while (painted < 0) {
        const double left = start + timeout - now_ms();
        if (left <= 0) break;
        if (!XPending(dpy)) {
            struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
            if (poll(&fd, 1, (int)left + 1) < 0 && errno != EINTR) break;
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        const double at = now_ms() - start;
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
            // Watched from its creation on, so no drawing after the map can be missed.
            XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportRawRectangles);
        } else if (ev.type == MapNotify && found == None && ev.xmap.event == root) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(dpy, ev.xmap.window, &attributes) && attributes.map_state == IsViewable &&
                attributes.width >= min_width && title_matches(dpy, ev.xmap.window, title)) {
                found = ev.xmap.window;
                mapped = at;
            }
        } else if (ev.type == damage_event + XDamageNotify && found != None) {
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&ev;
            if (damage->drawable == found && ++damages == 2) painted = at;
        }
    }
    if (found == None || painted < 0) {
        fprintf(stderr, "window_probe: no window titled \"%s...\" %s within %.0f ms\n", title,
                found == None ? "mapped" : "drawn", timeout);
        kill(-pid, SIGKILL);
        return 1;
    }
    printf("pid=%d window=0x%lx mapped_ms=%.2f painted_ms=%.2f\n", (int)pid, (unsigned long)found, mapped, painted);
    return 0;
}
