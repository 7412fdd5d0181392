// Starts a program and measures, from outside it, how long it takes to put its first frame on
// the X server: the time from just before the program is started to the first poll at which a
// window of its process (_NET_WM_PID) is viewable and its pixels, read back from the X server,
// are not all one colour. A window mapped but not yet drawn shows its background alone, so the
// figure is the first frame the user could see, measured the same way for any program, whatever
// toolkit or probe it has. bench/launch_bench.sh starts both of the programs it compares this way.
//   first_paint [--cpus <list>] [--poll-ms <n>] [--timeout-s <n>] -- <command> [arguments...]
// --cpus pins the program (not this poller) to those cores, as taskset -c would. Prints
//   pid <pid>                       as soon as the program is started, so that it can be stopped;
//   first-paint-ms <n> window-ms <n> webengine-mapped <yes|no>
// where window-ms is when its window was first viewable and webengine-mapped says whether the
// web engine's libraries were in /proc/<pid>/maps at the first frame. The program keeps running
// after this ends; its standard output goes to /dev/null, its standard error is this one's.
// Exits 1 if the program ends or the time runs out before a frame.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// "0,1" or "0-3,6", as taskset -c takes them.
bool parseCpus(const char* list, cpu_set_t& set)
{
    CPU_ZERO(&set);
    std::string text(list);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(',', at) == std::string::npos ? text.size() : text.find(',', at);
        const std::string part = text.substr(at, end - at);
        const size_t dash = part.find('-');
        char* rest = nullptr;
        const long first = std::strtol(part.c_str(), &rest, 10);
        const long last = dash == std::string::npos ? first : std::strtol(part.c_str() + dash + 1, &rest, 10);
        if (part.empty() || *rest || first < 0 || last < first || last >= CPU_SETSIZE)
            return false;
        for (long cpu = first; cpu <= last; ++cpu)
            CPU_SET(int(cpu), &set);
        at = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// A window may go away between the listing and the read; such errors only mean "not yet".
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

long windowPid(Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        pid = long(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// The first viewable window of `pid` under `parent` (window managers put the program's windows
// inside frames of their own), or None.
Window findWindow(Display* display, Window parent, long pid, Atom pidAtom)
{
    Window root = None, up = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (windowPid(display, children[i], pidAtom) == pid)
            found = children[i];
        else
            found = findWindow(display, children[i], pid, pidAtom);
    }
    if (children)
        XFree(children);
    return found;
}

// The first viewable window of `pid` among those the window manager lists as its clients (one
// property read, where a search of the tree costs a round trip per window, and the X server
// serves the program measured meanwhile), else by a search of the tree.
Window findClientWindow(Display* display, long pid, Atom pidAtom, Atom clientListAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Window root = DefaultRootWindow(display);
    if (XGetWindowProperty(display, root, clientListAtom, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data)
            != Success
        || !data || format != 32) {
        if (data)
            XFree(data);
        return findWindow(display, root, pid, pidAtom);
    }
    Window found = None;
    const auto* clients = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (windowPid(display, clients[i], pidAtom) == pid && XGetWindowAttributes(display, clients[i], &attributes)
            && attributes.map_state == IsViewable)
            found = clients[i];
    }
    XFree(data);
    return found;
}

// Whether the window's pixels on the X server hold more than one colour.
bool painted(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool differs = false;
    if (image->bits_per_pixel == 32) {
        const unsigned int mask = attributes.depth >= 32 ? ~0u : (1u << attributes.depth) - 1;
        for (int y = 0; y < image->height && !differs; ++y) {
            const auto* row = reinterpret_cast<const unsigned int*>(image->data + long(y) * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x) {
                if ((row[x] & mask) != (first & mask)) {
                    differs = true;
                    break;
                }
            }
        }
    } else {
        for (int y = 0; y < image->height && !differs; ++y)
            for (int x = 0; x < image->width && !differs; ++x)
                differs = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return differs;
}

bool webEngineMapped(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libQt6WebEngine") != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    cpu_set_t cpus;
    bool pin = false;
    double pollMs = 2, timeoutS = 90;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (!std::strcmp(argv[at], "--cpus") && at + 1 < argc && parseCpus(argv[at + 1], cpus))
            pin = true, ++at;
        else if (!std::strcmp(argv[at], "--poll-ms") && at + 1 < argc)
            pollMs = std::atof(argv[++at]);
        else if (!std::strcmp(argv[at], "--timeout-s") && at + 1 < argc)
            timeoutS = std::atof(argv[++at]);
        else
            break;
    }
    if (at >= argc - 1 || std::strcmp(argv[at], "--") != 0 || pollMs <= 0) {
        std::fprintf(stderr, "usage: first_paint [--cpus <list>] [--poll-ms <n>] [--timeout-s <n>] -- <command> [arguments...]\n");
        return 2;
    }
    char** command = argv + at + 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint: cannot open the display %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom clientListAtom = XInternAtom(display, "_NET_CLIENT_LIST", False);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("first_paint: fork");
        return 2;
    }
    if (pid == 0) {
        if (pin && sched_setaffinity(0, sizeof cpus, &cpus) != 0)
            std::perror("first_paint: sched_setaffinity");
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(command[0], command);
        std::perror("first_paint: exec");
        _exit(127);
    }
    // Above whatever else shares the poller's cores (builds, say), so that it polls when it means
    // to; the program keeps the priority it was given. Without the right to, it polls as it is.
    setpriority(PRIO_PROCESS, 0, -10);
    std::printf("pid %d\n", int(pid));
    std::fflush(stdout);

    const timespec pause{0, long(pollMs * 1e6)};
    double windowMs = -1;
    Window window = None;
    while (nowMs() - start < timeoutS * 1000) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "first_paint: %s ended before its first frame\n", command[0]);
            return 1;
        }
        if (window == None)
            window = findClientWindow(display, pid, pidAtom, clientListAtom);
        if (window != None) {
            if (windowMs < 0)
                windowMs = nowMs() - start;
            if (painted(display, window)) {
                const double firstMs = nowMs() - start;
                const bool webEngine = webEngineMapped(pid);
                std::printf("first-paint-ms %.0f window-ms %.0f webengine-mapped %s\n", firstMs, windowMs,
                            webEngine ? "yes" : "no");
                return 0;
            }
        }
        nanosleep(&pause, nullptr);
    }
    std::fprintf(stderr, "first_paint: no frame from %s in %.0f s\n", command[0], timeoutS);
    return 1;
}
