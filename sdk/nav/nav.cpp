// The file player and stream decoder of the second device family: each player holds one play
// library instance per window; a monitor thread reports the played second of file players.
#include "nav.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Held through a unique_ptr, so its address stays put when the vector grows: the library gets that
// address as the overlay's user pointer. Token 0 means no window.
struct Window
{
    int instance = 0;
    uint32_t token = 0;
    std::mutex osdMutex;
    NAV_OSDCallback osd = nullptr;
    void *osdContext = nullptr;
};

// Shared, so a thread still working with a player keeps the object alive after NAV_Close has taken
// it out of the registry. The windows list is filled before addPlayer() and not changed
// afterwards, so it is read without a lock of its own.
struct Player
{
    uint32_t handle = 0;
    bool file = false;
    std::vector<std::unique_ptr<Window>> windows;
    // File players only.
    std::mutex callbackMutex; // held while the caller's callback runs; Close waits for it
    // Set and read under callbackMutex: once it is true, no further callback starts.
    bool closed = false;
    NAV_Callback callback = nullptr;
    void *context = nullptr;
    int64_t startUs = 0;
    int64_t endUs = 0;
    // No reported second is ever -1, so the first report always goes out.
    int64_t lastCur = -1;
    int64_t lastTotal = -1;
};

// The mutex guards the maps, the counters and the stopping flag; volume is atomic and can be read
// without it. Callbacks run under a player's callbackMutex and may take this mutex by calling back
// in, so callbackMutex must never be taken while this one is held.
struct Registry
{
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Player>> players;
    std::map<uint32_t, ZKPlayFrameCallbacks> windows;
    uint32_t nextPlayer = 1;
    uint32_t nextWindow = 1;
    std::atomic<int> volume{100};

    // Monitor of file players.
    std::thread monitor;
    std::condition_variable wake;
    bool stopping = false;

    ~Registry()
    {
        {
            // Set under the lock so that the monitor cannot miss it between testing the flag and
            // going to sleep. The join must finish before the members the thread uses are
            // destroyed.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (monitor.joinable())
            monitor.join();
    }
};

Registry &registry()
{
    static Registry r;
    return r;
}

std::shared_ptr<Player> find(uint32_t handle)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.players.find(handle);
    return it == r.players.end() ? nullptr : it->second;
}

// 0 stands for none, as only instances above 0 are kept. The window is a position within the
// player, not a token from NAV_RegisterWindow.
int instanceOf(const std::shared_ptr<Player> &p, int window)
{
    if (!p || window < 0 || window >= int(p->windows.size()))
        return 0;
    return p->windows[size_t(window)]->instance;
}

void bindWindow(int instance, uint32_t token)
{
    if (!token)
        return;
    // The callbacks are copied under the lock and the library is called after it is released. A
    // token that was not registered still becomes the play window, only without an image callback.
    ZKPlayFrameCallbacks cbs{};
    bool known = false;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(token);
        if (it != r.windows.end()) {
            cbs = it->second;
            known = true;
        }
    }
    ZKPlaySetPlayWnd(instance, ZKPlayWindow(token));
    if (known)
        ZKPlayImageCallback(instance, &cbs, ZKPlayWindow(token));
}

// Also clears up a stream that NAV_OpenStream could not finish. Playing stops before the file is
// closed and the instance goes last.
void destroy(const std::shared_ptr<Player> &p)
{
    for (auto &w : p->windows) {
        ZKPlayStopPlay(w->instance);
        if (p->file)
            ZKPlayClosePlayFile(w->instance);
        ZKPlayDestroyPlayInstance(w->instance);
    }
}

// Reports the played second of every file player when it changes.
void monitorLoop()
{
    Registry &r = registry();
    for (;;) {
        // A snapshot: the callbacks run without the registry lock, so they may call functions that
        // take it.
        std::vector<std::shared_ptr<Player>> files;
        {
            std::unique_lock lock(r.mutex);
            // Polls about five times a second; the predicate lets shutdown end the wait early.
            r.wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return r.stopping; });
            if (r.stopping)
                return;
            for (auto &[h, p] : r.players)
                if (p->file)
                    files.push_back(p);
        }
        for (auto &p : files) {
            std::lock_guard cb(p->callbackMutex);
            // Checked again under callbackMutex, since the player may have been closed after the
            // snapshot was taken.
            if (p->closed || !p->callback || p->windows.empty())
                continue;
            const int instance = p->windows.front()->instance;
            const uint64_t now = ZKPlayGetCurPlayedTime(instance);
            const int64_t total = std::max<int64_t>(0, (p->endUs - p->startUs) / 1000000);
            // Played time counts on the same scale as startUs. With a range from 10000000 to
            // 70000000 and now at 12500000, this reports second 2 of 60. A played time of 0 counts
            // as the start.
            int64_t cur = now ? (int64_t(now) - p->startUs) / 1000000 : 0;
            cur = std::clamp<int64_t>(cur, 0, total);
            if (cur == p->lastCur && total == p->lastTotal)
                continue;
            p->lastCur = cur;
            p->lastTotal = total;
            char text[128];
            std::snprintf(text, sizeof text, "{\"KEY\":\"FRAMEINFO\",\"PARAM\":{\"CURSEC\":%lld,\"TOTALSEC\":%lld}}\n",
                          static_cast<long long>(cur), static_cast<long long>(total));
            // The text lives on this stack frame, so the callback must copy what it wants to keep.
            // It must not close its own player either: NAV_Close would wait for the mutex this
            // thread holds.
            p->callback(2, p->context, text, int(std::strlen(text)), 0);
        }
    }
}

void ensureMonitor()
{
    Registry &r = registry();
    // Test and start happen under one lock, so two players opened at once start a single monitor.
    std::lock_guard lock(r.mutex);
    if (!r.monitor.joinable())
        r.monitor = std::thread(monitorLoop);
}

int fileMessage(int code, void *context)
{
    // A raw pointer, valid because NAV_Close keeps its share of the player until the instance is
    // destroyed.
    auto *p = static_cast<Player *>(context);
    if (!p || code != ZKPLAY_MSG_END)
        return 0;
    std::lock_guard cb(p->callbackMutex);
    if (!p->closed && p->callback)
        p->callback(15, p->context, nullptr, 0, 0);
    return 0;
}

void osdTrampoline(void *painter, int width, int height, void *user, int, int)
{
    auto *w = static_cast<Window *>(user);
    if (!w)
        return;
    // Held during drawing, so NAV_RegisterOSDCallBack returns from a change only after a running
    // overlay call has ended. An overlay must not re-register itself from inside.
    std::lock_guard lock(w->osdMutex);
    if (w->osd)
        w->osd(w->osdContext, painter, width, height);
}

uint32_t addPlayer(std::shared_ptr<Player> p)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Handle 0 means failure to callers, so the counter skips it when it wraps.
    if (r.nextPlayer == 0)
        r.nextPlayer = 1;
    p->handle = r.nextPlayer++;
    r.players[p->handle] = p;
    return p->handle;
}

int applyMode(uint32_t player, int mode, int times = 1)
{
    auto p = find(player);
    if (!p)
        return -1;
    int rc = 0;
    // A refusal doesn't stop the loop: the remaining windows still get the mode, and the result is
    // -1 if any call failed.
    for (auto &w : p->windows)
        for (int i = 0; i < times; ++i)
            if (ZKPlaySetPlayMode(w->instance, mode, 0) != ZKPLAY_OK)
                rc = -1;
    return rc;
}

} // namespace

extern "C" {

uint32_t NAV_RegisterWindow(const ZKPlayFrameCallbacks *callbacks)
{
    if (!callbacks || !callbacks->alloc || !callbacks->done)
        return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.nextWindow == 0)
        r.nextWindow = 1;
    const uint32_t token = r.nextWindow++;
    r.windows[token] = *callbacks;
    return token;
}

void NAV_UnregisterWindow(uint32_t window)
{
    // The instances are collected under the lock and detached after it is released, so the library
    // is never called with the registry locked.
    std::vector<int> bound;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        r.windows.erase(window);
        for (auto &[h, p] : r.players)
            for (auto &w : p->windows)
                if (w->token == window)
                    bound.push_back(w->instance);
    }
    // Pictures of players still running stop reaching the window's receiver.
    for (int instance : bound)
        ZKPlayImageCallback(instance, nullptr, 0);
}

uint32_t NAV_PlayFile(const char *path, uint32_t window, NAV_Callback callback, void *context)
{
    if (!path || !*path)
        return 0;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    if (instance <= 0)
        return 0;
    if (ZKPlayOpenPlayFile(instance, path) != ZKPLAY_OK) {
        ZKPlayDestroyPlayInstance(instance);
        return 0;
    }
    auto p = std::make_shared<Player>();
    p->file = true;
    p->callback = callback;
    p->context = context;
    uint64_t start = 0, end = 0;
    // Read before the player is published, as the monitor derives the total from it. If the range
    // stays 0, the total is reported as 0.
    ZKPlayGetPlayFileTimeRange(instance, &start, &end);
    p->startUs = int64_t(start);
    p->endUs = int64_t(end);
    auto w = std::make_unique<Window>();
    w->instance = instance;
    w->token = window;
    p->windows.push_back(std::move(w));
    bindWindow(instance, window);
    // Registered before playing starts, so the end of a very short file is not missed. That
    // message may reach the caller before this function has returned the handle.
    ZKPlaySetCallbackMessageEx(instance, &fileMessage, p.get());
    ZKPlaySetPlayVolume_s(instance, registry().volume.load());
    if (ZKPlayStartPlay(instance) != ZKPLAY_OK) {
        ZKPlayClosePlayFile(instance);
        ZKPlayDestroyPlayInstance(instance);
        return 0;
    }
    const uint32_t handle = addPlayer(p);
    ensureMonitor();
    return handle;
}

int NAV_Close(uint32_t player)
{
    std::shared_ptr<Player> p;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.players.find(player);
        if (it == r.players.end())
            return -1;
        p = it->second;
        // Removing the entry first means that later calls no longer find the player and a second
        // close gets -1, so only one caller destroys it.
        r.players.erase(it);
    }
    {
        std::lock_guard cb(p->callbackMutex);
        p->closed = true;
    }
    // Runs with neither lock held: a library thread that is just delivering the end message needs
    // callbackMutex to finish.
    destroy(p);
    return 0;
}

int NAV_Seek(uint32_t player, uint32_t seconds)
{
    auto p = find(player);
    if (!p || !p->file)
        return -1;
    // Widened before multiplying: 5000 seconds is 5000000000 microseconds, more than 32 bits hold.
    return ZKPlaySetCurPlayedTimeEX(instanceOf(p, 0), uint64_t(seconds) * 1000000u) == ZKPLAY_OK ? 0 : -1;
}

int NAV_Pause(uint32_t player, int pause)
{
    // Resuming sends the same mode as NAV_SetSpeed with 1.
    return applyMode(player, pause ? ZKPLAY_MODE_PAUSE : ZKPLAY_MODE_NORMAL);
}

int NAV_SetSpeed(uint32_t player, int speed)
{
    // Only the listed speeds are accepted. Others, such as 0, 3 or -32, return before any instance
    // is touched.
    int mode;
    switch (speed) {
    case 1: mode = ZKPLAY_MODE_NORMAL; break;
    case -2: mode = 4; break;
    case -4: mode = 5; break;
    case -8: mode = 6; break;
    case -16: mode = 7; break;
    case 2: mode = 16; break;
    case 4: mode = 17; break;
    case 8: mode = 18; break;
    case 16: mode = 19; break;
    case 32: mode = 20; break;
    default: return -1;
    }
    return applyMode(player, mode);
}

int NAV_PlayFrame(uint32_t player, int frames)
{
    // The step is sent this many times to each window, so 3 frames on two windows make 6 calls.
    if (frames < 1 || frames > 100)
        return -1;
    return applyMode(player, ZKPLAY_MODE_STEP, frames);
}

int NAV_SetSound(uint32_t player, int window, int on)
{
    const int instance = instanceOf(find(player), window);
    if (!instance)
        return -1;
    if (!on)
        return ZKPlayCloseSound(instance) == ZKPLAY_OK ? 0 : -1;
    ZKPlaySetPlayVolume_s(instance, registry().volume.load());
    return ZKPlayOpenSound(instance) == ZKPLAY_OK ? 0 : -1;
}

int NAV_SetVolume(int volume)
{
    if (volume < 0 || volume > 100)
        return -1;
    Registry &r = registry();
    std::vector<int> instances;
    {
        // The value is stored and the instances listed under one lock; the library calls follow
        // after its release.
        std::lock_guard lock(r.mutex);
        r.volume = volume;
        for (auto &[h, p] : r.players)
            for (auto &w : p->windows)
                instances.push_back(w->instance);
    }
    for (int instance : instances)
        ZKPlaySetPlayVolume_s(instance, volume);
    return 0;
}

int NAV_GetVolume(void)
{
    return registry().volume.load();
}

int NAV_CapturePicture(uint32_t player, int window, const char *path)
{
    const int instance = instanceOf(find(player), window);
    if (!instance || !path || !*path)
        return -1;
    return ZKPlayCapturePicture(instance, path) == ZKPLAY_OK ? 0 : -1;
}

int NAV_RegisterOSDCallBack(uint32_t player, int window, NAV_OSDCallback callback, void *context)
{
    auto p = find(player);
    if (!instanceOf(p, window))
        return -1;
    Window *w = p->windows[size_t(window)].get();
    {
        // Stored before the library learns of the trampoline, so its first drawing already finds
        // the callback.
        std::lock_guard lock(w->osdMutex);
        w->osd = callback;
        w->osdContext = callback ? context : nullptr;
    }
    const int rc = callback ? ZKPlayRegisterDrawFun_s(w->instance, &osdTrampoline, w, ZKPlayWindow(w->token))
                            : ZKPlayRegisterDrawFun_s(w->instance, nullptr, nullptr, ZKPlayWindow(w->token));
    return rc == ZKPLAY_OK ? 0 : -1;
}

int NAV_Zoom(uint32_t player, int window, int on, const NAV_Rect *area, int)
{
    const int instance = instanceOf(find(player), window);
    if (!instance)
        return -1;
    if (!on)
        return ZKPlayAdjustViewArea(instance, 0, 0, 0, 0) == ZKPLAY_OK ? 0 : -1;
    // The area is given in percent of the picture and must not be empty.
    if (!area || area->left < 0 || area->top < 0 || area->right > 100 || area->bottom > 100
        || area->left >= area->right || area->top >= area->bottom)
        return -1;
    int w = 0, h = 0;
    if (ZKPlayGetPlayPicSize(instance, &w, &h) != ZKPLAY_OK || w <= 0 || h <= 0)
        return -1;
    // The library takes margins cut from each side, not corners. An area of 25, 25, 75, 75 on 704
    // by 576 gives left 176, right 704 - 528 = 176, top 144 and bottom 576 - 432 = 144.
    const int left = area->left * w / 100;
    const int right = w - area->right * w / 100;
    const int top = area->top * h / 100;
    const int bottom = h - area->bottom * h / 100;
    return ZKPlayAdjustViewArea(instance, left, right, top, bottom) == ZKPLAY_OK ? 0 : -1;
}

uint32_t NAV_OpenStream(int kind, const uint32_t *windows, int count)
{
    if ((kind != 0 && kind != 1) || count < 1 || count > NAV_MAX_WINDOWS)
        return 0;
    auto p = std::make_shared<Player>();
    for (int i = 0; i < count; ++i) {
        const int instance = ZKPlayCreatePlayInstance(kind == 0 ? ZKPLAY_KIND_LIVE : ZKPLAY_KIND_PLAYBACK);
        // A failure part way undoes the windows already opened, so the caller gets all of them or
        // none.
        if (instance <= 0) {
            destroy(p);
            return 0;
        }
        auto w = std::make_unique<Window>();
        w->instance = instance;
        // Without a list each window gets token 0, which bindWindow() leaves unbound.
        w->token = windows ? windows[i] : 0;
        bindWindow(instance, w->token);
        ZKPlaySetPlayVolume_s(instance, registry().volume.load());
        ZKPlayStartPlay(instance);
        p->windows.push_back(std::move(w));
    }
    // Published only when complete, so other threads never see a player with some of its windows.
    return addPlayer(p);
}

int NAV_Reposition(uint32_t player)
{
    return applyMode(player, ZKPLAY_MODE_REPOSITION);
}

int NAV_InputData(uint32_t player, int window, const void *frame, int length)
{
    const int instance = instanceOf(find(player), window);
    if (!instance || !frame || length <= 0)
        return -1;
    return ZKPlayInputNetFrame(instance, frame, length) == ZKPLAY_OK ? 0 : -1;
}

int NAV_PlayInstance(uint32_t player, int window)
{
    return instanceOf(find(player), window);
}

} // extern "C"
