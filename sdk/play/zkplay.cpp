// The C surface of the play library: a table of play instances by number.
#include "zkplay.h"

#include "audiooutput.h"
#include "ffmpeglog.h"
#include "playinstance.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using orvadex::play::AudioOutput;
using orvadex::play::MicSettings;
using orvadex::play::PlayInstance;

namespace {

// The state shared by the C functions below. The mutex guards all the other fields. Instances are
// held by shared_ptr, so a number can leave the table while a call on another thread is still
// using the object.
struct Library
{
    std::mutex mutex;
    std::map<int, std::shared_ptr<PlayInstance>> instances;
    // Instances destroyed from one of their own callbacks: their thread still runs.
    std::vector<std::shared_ptr<PlayInstance>> retired;
    // Counting from 1 leaves 0 free as the failure result of ZKPlayCreatePlayInstance.
    int nextId = 1;
    std::string lastError;
};

// The table is built at the first call from any function, and the language makes that first
// construction happen once even when threads race for it, so no init call has to come first.
Library &library()
{
    static Library lib;
    return lib;
}

// Gives the caller its own reference, copied under the lock. Once the lock is gone another thread
// may destroy the number, but the object lives until this reference is dropped. An unknown number
// gives null and sets lastError.
std::shared_ptr<PlayInstance> find(int instance)
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    auto it = lib.instances.find(instance);
    if (it == lib.instances.end()) {
        lib.lastError = "no such play instance";
        return nullptr;
    }
    return it->second;
}

// Instances destroyed from their own callbacks whose threads have ended since: freed by the
// caller once the lock is let go. Kept until the library was released, each held its decoder
// and pictures for the rest of the process's life.
std::vector<std::shared_ptr<PlayInstance>> takeEndedRetired(Library &lib)
{
    // The caller must hold lib.mutex, since lib.retired is read and rearranged here.
    std::vector<std::shared_ptr<PlayInstance>> ended;
    // Instances whose threads still run go to the front in their old order, and the ended ones to
    // the back. With thread counts 1, 0, 2, 0 the list becomes 1, 2, 0, 0 and firstEnded points at
    // the third entry.
    const auto firstEnded = std::stable_partition(lib.retired.begin(), lib.retired.end(),
                                                  [](const auto &p) { return p->runningThreads() > 0; });
    // Moving leaves empty pointers behind, so the erase that follows destroys no instance while
    // the lock is held; the last references travel out in ended.
    std::move(firstEnded, lib.retired.end(), std::back_inserter(ended));
    lib.retired.erase(firstEnded, lib.retired.end());
    return ended;
}

// The path most calls take: look the number up, then run f with the table unlocked, so a slow call
// on one instance does not hold up the others. Whatever f returns is passed on as it is; an
// unknown number gives ZKPLAY_E_HANDLE. The local reference keeps the instance alive until f
// returns, so if it was destroyed meanwhile, its destructor may run here.
template<typename F>
int with(int instance, F f)
{
    auto p = find(instance);
    return p ? f(*p) : ZKPLAY_E_HANDLE;
}

} // namespace

extern "C" {

// The three arguments are ignored. Only FFmpeg's logging is set up here; the instance table builds
// itself on first use.
int ZKPlayInitPlayLib(int, int, int)
{
    orvadex::play::routeFfmpegLog();
    return ZKPLAY_OK;
}

// Empties the table under the lock, then shuts the instances down without it. shutdown() may wait
// for a thread whose callback is itself calling into this library, and that call needs the mutex:
// holding it here would leave both waiting.
void ZKPlayDeinitPlayLib(void)
{
    std::map<int, std::shared_ptr<PlayInstance>> all;
    std::vector<std::shared_ptr<PlayInstance>> retired;
    {
        Library &lib = library();
        std::lock_guard lock(lib.mutex);
        // From here on the old numbers are unknown to other calls. nextId is not reset, so a new
        // instance does not start again at a number the caller may still hold.
        all.swap(lib.instances);
        retired.swap(lib.retired);
    }
    // An instance whose shutdown() returns false still has a thread running, so it joins the
    // retired ones and is waited for below.
    for (auto &[id, p] : all)
        if (!p->shutdown())
            retired.push_back(p);
    // Instances destroyed from their own callbacks: wait for their threads to end, and keep
    // (leak) any that do not, rather than free an object a thread still uses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The one deadline covers the whole list, not each instance. If the first uses up the 5
    // seconds, the rest are checked without any sleep, and those that have ended by then are still
    // freed normally.
    for (auto &p : retired) {
        while (p->runningThreads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // This heap copy of the pointer is not deleted, so the count stays above zero when all and
        // retired go out of scope.
        if (p->runningThreads() > 0)
            new std::shared_ptr<PlayInstance>(p);
    }
    // The flag is static and outlives the instances, so it is cleared for the next use of the
    // library, as ZKPlayClearFlag(1) does.
    PlayInstance::s_shortageReported = false;
}

const char *ZKPlayGetLastError(int instance)
{
    // One string per thread: the returned pointer stays valid until the same thread calls this
    // function again, whatever other threads do.
    thread_local std::string text;
    if (auto p = find(instance))
        text = p->lastError();
    else {
        Library &lib = library();
        std::lock_guard lock(lib.mutex);
        text = lib.lastError;
    }
    return text.c_str();
}

int ZKPlayGetResources(ZKPlayResources *resources)
{
    if (!resources)
        return ZKPLAY_E_INVALIDARG;
    // Declared outside the locked block, so that instances are destroyed after the mutex is
    // released.
    std::vector<std::shared_ptr<PlayInstance>> ended;
    {
        Library &lib = library();
        std::lock_guard lock(lib.mutex);
        ended = takeEndedRetired(lib);
        // Both counts come from the same moment under the lock, and retired counts what is left
        // after the sweep. The decoder and picture counts are read later and may belong to a
        // slightly different moment.
        resources->instances = uint32_t(lib.instances.size());
        resources->retired = uint32_t(lib.retired.size());
    }
    // Freed before the counts below are read, so decoders and pictures held only by ended
    // instances are not reported.
    ended.clear();
    // A count below zero would turn into a huge number in the unsigned field: -1 would read as
    // 4294967295.
    resources->decoders = uint32_t(std::max(0, orvadex::play::VideoDecoder::openCount()));
    resources->pictures = uint32_t(std::max(0, PlayInstance::keptPictures()));
    return ZKPLAY_OK;
}

// The pointer is checked before the number, so a null pointer gives ZKPLAY_E_INVALIDARG even for
// an unknown instance.
int ZKPlayGetStatistics(int instance, ZKPlayStatistics *statistics)
{
    if (!statistics)
        return ZKPLAY_E_INVALIDARG;
    return with(instance, [&](PlayInstance &p) { p.statistics(statistics); return ZKPLAY_OK; });
}

// Returns the new number, or 0 when kind is outside the range or the instance cannot be
// constructed.
int ZKPlayCreatePlayInstance(int kind)
{
    if (kind < ZKPLAY_KIND_FILE || kind > ZKPLAY_KIND_SYNC_MASTER)
        return 0;
    Library &lib = library();
    // Must stay declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first and the ended instances are freed after it.
    std::vector<std::shared_ptr<PlayInstance>> ended;
    std::lock_guard lock(lib.mutex);
    ended = takeEndedRetired(lib);
    const int id = lib.nextId++;
    if (lib.nextId <= 0)
        lib.nextId = 1;
    try {
        // The right side of the assignment is evaluated first, so a constructor that throws leaves
        // no empty entry in the table.
        lib.instances[id] = std::make_shared<PlayInstance>(id, kind);
    } catch (const std::exception &e) {
        lib.lastError = e.what();
        return 0;
    }
    return id;
}

// Taking the entry out under the lock comes first: of two threads destroying the same number, one
// gets the instance and the other ZKPLAY_E_HANDLE, so shutdown() is reached once by this route. It
// then runs unlocked, for the same reason as in ZKPlayDeinitPlayLib.
int ZKPlayDestroyPlayInstance(int instance)
{
    std::shared_ptr<PlayInstance> p;
    {
        Library &lib = library();
        std::lock_guard lock(lib.mutex);
        auto it = lib.instances.find(instance);
        if (it == lib.instances.end())
            return ZKPLAY_E_HANDLE;
        p = it->second;
        lib.instances.erase(it);
    }
    // Outlives the locked block below, so the instances swept up are freed without the mutex.
    std::vector<std::shared_ptr<PlayInstance>> ended;
    {
        const bool joined = p->shutdown();
        Library &lib = library();
        std::lock_guard lock(lib.mutex);
        ended = takeEndedRetired(lib);
        // Without this reference the object could be freed on return while its own thread is still
        // in it. A later create, destroy or resource query lets it go once the thread has ended.
        if (!joined)
            lib.retired.push_back(p);
    }
    return ZKPLAY_OK;
}

int ZKPlaySetPlayWnd(int instance, ZKPlayWindow window)
{
    return with(instance, [&](PlayInstance &p) { return p.setWindow(window); });
}

int ZKPlayStartPlay(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.startPlay(); });
}

int ZKPlayStopPlay(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.stopPlay(); });
}

int ZKPlayInputNetFrame(int instance, const void *data, int length)
{
    return with(instance, [&](PlayInstance &p) { return p.inputNetFrame(data, length); });
}

int ZKPlaySetCushionRange(int instance, int enabled, int milliseconds)
{
    return with(instance, [&](PlayInstance &p) { return p.setCushionRange(enabled, milliseconds); });
}

int ZKPlaySetCallbackMessageEx(int instance, ZKPlayMessageCallback callback, void *context)
{
    return with(instance, [&](PlayInstance &p) { return p.setMessageCallback(callback, context); });
}

int ZKPlaySetCrossDayCallbackMessageEx(int instance, ZKPlayMessageCallback callback, void *context)
{
    return with(instance, [&](PlayInstance &p) { return p.setCrossDayCallback(callback, context); });
}

int ZKPlayImageCallback(int instance, const ZKPlayFrameCallbacks *callbacks, ZKPlayWindow window)
{
    return with(instance, [&](PlayInstance &p) { return p.setImageCallback(callbacks, window); });
}

// The two lookups lock one after the other, not nested. Unknown numbers are checked before
// equality, so the same unknown number given twice is ZKPLAY_E_HANDLE, while a known instance
// added to itself is ZKPLAY_E_INVALIDARG.
int ZKPlayAddSyncPlayInstance(int master, int instance)
{
    auto m = find(master);
    auto p = find(instance);
    if (!m || !p)
        return ZKPLAY_E_HANDLE;
    if (m == p)
        return ZKPLAY_E_INVALIDARG;
    return m->addSyncMember(p);
}

int ZKPlaySetPlayMode(int instance, int mode, int value)
{
    return with(instance, [&](PlayInstance &p) { return p.setPlayMode(mode, value); });
}

int ZKPlayGetPlayMode(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.playMode(); });
}

// The unsigned result has no room for an error code, so an unknown number reads as 0.
uint64_t ZKPlayGetCurPlayedTime(int instance)
{
    auto p = find(instance);
    return p ? p->curPlayedTime() : 0;
}

int ZKPlayClearFrameBuffer(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.clearFrameBuffer(); });
}

int ZKPlayRePaint(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.repaint(); });
}

// Does exactly what ZKPlayRePaint does, for this one instance.
int ZKPlayNSynchroRePaint(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.repaint(); });
}

int ZKPlayConvertPicture(int instance, uint8_t *pixels, int stride, int width, int height)
{
    return with(instance, [&](PlayInstance &p) { return p.convertPicture(pixels, stride, width, height); });
}

int ZKPlayCapturePicture(int instance, const char *path)
{
    return with(instance, [&](PlayInstance &p) { return p.capturePicture(path); });
}

// The last argument is ignored, and no picture path is passed on; ZKPlayStartlocalrecordFile takes
// one.
int ZKPlayStartlocalrecord(int instance, const char *path, int kind, int)
{
    return with(instance, [&](PlayInstance &p) { return p.startLocalRecord(path, nullptr, kind); });
}

int ZKPlayStartlocalrecordFile(int instance, const ZKPlayLocalRecord *record)
{
    if (!record)
        return ZKPLAY_E_INVALIDARG;
    return with(instance, [&](PlayInstance &p) {
        return p.startLocalRecord(record->path, record->picturePath, int(record->kind), record->options);
    });
}

int ZKPlayStoplocalrecord(int instance, uint64_t *start, uint64_t *end)
{
    return with(instance, [&](PlayInstance &p) { return p.stopLocalRecord(start, end); });
}

// Both outputs are reset before the lookup, so an unknown number gives an empty text and a system
// error of 0. The string is separate from the one in ZKPlayGetLastError, so neither call
// overwrites the other's result.
const char *ZKPlayGetRecordError(int instance, int *systemError)
{
    thread_local std::string text;
    text.clear();
    if (systemError)
        *systemError = 0;
    if (auto p = find(instance))
        text = p->recordError(systemError);
    return text.c_str();
}

int ZKPlaySwitchRecordFile(int instance, const char *path, int kind, int)
{
    return with(instance, [&](PlayInstance &p) { return p.switchRecordFile(path, kind); });
}

int ZKPlayOpenSound(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.openSound(); });
}

int ZKPlayCloseSound(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.closeSound(); });
}

int ZKPlaySetPlayVolume_s(int instance, int volume)
{
    return with(instance, [&](PlayInstance &p) { return p.setVolume(volume); });
}

// An unknown number returns ZKPLAY_E_HANDLE in place of the volume, so callers must check for it.
int ZKPlayGetPlayVolume_s(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.volume(); });
}

int ZKPlaySetMute_s(int instance, int mute)
{
    return with(instance, [&](PlayInstance &p) { return p.setMute(mute); });
}

int ZKPlayGetMute_s(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.mute(); });
}

// One setting for the whole process, hence no instance number. 0 and 100 are accepted; 101 is
// refused rather than clamped, and the old volume stays.
int ZKPlaySetMicPlayVolume(int volume)
{
    if (volume < 0 || volume > 100)
        return ZKPLAY_E_INVALIDARG;
    MicSettings::volume = volume;
    return ZKPLAY_OK;
}

int ZKPlayGetMicPlayVolume(void)
{
    return MicSettings::volume;
}

int ZKPlaySetMicMute(int mute)
{
    // Stored as a bool: a mute of 5 reads back as 1.
    MicSettings::mute = mute != 0;
    return ZKPLAY_OK;
}

int ZKPlayGetMicMute(void)
{
    return MicSettings::mute ? 1 : 0;
}

int ZKPlayHasAudioDevice(void)
{
    return AudioOutput::deviceAvailable() ? 1 : 0;
}

int ZKPlayStartDualTalk(int instance, const ZKPlayAudioFormat *format)
{
    return with(instance, [&](PlayInstance &p) { return p.startDualTalk(format); });
}

int ZKPlayRegisterSetDualCallback(int instance, ZKPlayDualCallback callback, void *context)
{
    return with(instance, [&](PlayInstance &p) { return p.setDualCallback(callback, context); });
}

int ZKPlayStopDualTalk(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.stopDualTalk(); });
}

// A single file is opened as a list of one, through the same openFiles() as the lists below.
int ZKPlayOpenPlayFile(int instance, const char *path)
{
    if (!path || !*path)
        return ZKPLAY_E_INVALIDARG;
    return with(instance, [&](PlayInstance &p) { return p.openFiles({path}); });
}

// Accepts 1 to 4096 paths. They are all copied before the instance is touched, so a null entry
// anywhere refuses the whole list and opens nothing.
int ZKPlayOpenPlayFileListEx(int instance, const char *const *list, int count)
{
    if (!list || count <= 0 || count > 4096)
        return ZKPLAY_E_INVALIDARG;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        if (!list[i])
            return ZKPLAY_E_INVALIDARG;
        paths.emplace_back(list[i]);
    }
    return with(instance, [&](PlayInstance &p) { return p.openFiles(paths); });
}

int ZKPlayOpenPlayFileListShifted(int instance, const char *const *list, const int64_t *shiftsUs, int count)
{
    if (!list || !shiftsUs || count <= 0 || count > 4096)
        return ZKPLAY_E_INVALIDARG;
    std::vector<std::string> paths;
    std::vector<int64_t> shifts;
    for (int i = 0; i < count; ++i) {
        if (!list[i])
            return ZKPLAY_E_INVALIDARG;
        // Path and shift are added in the same step, so shifts[i] belongs to paths[i].
        paths.emplace_back(list[i]);
        shifts.push_back(shiftsUs[i]);
    }
    return with(instance, [&](PlayInstance &p) { return p.openFiles(paths, shifts); });
}

int ZKPlaySetCurPlayedTime(int instance, uint64_t position)
{
    return with(instance, [&](PlayInstance &p) { return p.setFilePosition(position, false); });
}

// Differs from ZKPlaySetCurPlayedTime only in passing true to setFilePosition().
int ZKPlaySetCurPlayedTimeEX(int instance, uint64_t position)
{
    return with(instance, [&](PlayInstance &p) { return p.setFilePosition(position, true); });
}

int ZKPlayGetPlayFileTimeRange(int instance, uint64_t *start, uint64_t *end)
{
    return with(instance, [&](PlayInstance &p) { return p.fileTimeRange(start, end); });
}

int ZKPlayClosePlayFile(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.closeFile(); });
}

int ZKPlayAdjustViewArea(int instance, int left, int right, int top, int bottom)
{
    return with(instance, [&](PlayInstance &p) { return p.adjustViewArea(left, right, top, bottom); });
}

int ZKPlayGetPlayPicSize(int instance, int *width, int *height)
{
    return with(instance, [&](PlayInstance &p) { return p.pictureSize(width, height); });
}

// The depth is fixed, but the lookup still happens, so an unknown number gives ZKPLAY_E_HANDLE and
// not 32.
int ZKPlayGetImageiBpp(int instance)
{
    return with(instance, [&](PlayInstance &) { return 32; });
}

int ZKPlayGetPosImage(int instance, int x, int y, ZKPlayPosImage *position)
{
    return with(instance, [&](PlayInstance &p) { return p.posImage(x, y, position); });
}

int ZKPlayRegisterDrawFun_s(int instance, ZKPlayDrawCallback callback, void *user, ZKPlayWindow window)
{
    return with(instance, [&](PlayInstance &p) { return p.setDrawCallback(callback, user, window); });
}

int ZKPlayRenderActualProportion(int instance, int on)
{
    return with(instance, [&](PlayInstance &p) { return p.setActualProportion(on); });
}

int ZKPlaySetOsdString(int instance, int index, const ZKPlayOsdText *text)
{
    return with(instance, [&](PlayInstance &p) { return p.setOsd(index, text); });
}

int ZKPlayRemoveOsdstring(int instance, int index)
{
    return with(instance, [&](PlayInstance &p) { return p.removeOsd(index); });
}

int ZKPlayCreatePicbylocalFile(int instance, const ZKPlayPicRequest *request)
{
    return with(instance, [&](PlayInstance &p) { return p.createPicture(request); });
}

int ZKPlayConvertFileStart(int instance, const char *source, const char *target, void *user,
                           ZKPlayConvertCallback callback)
{
    return with(instance, [&](PlayInstance &p) { return p.startConvert(source, target, user, callback); });
}

int ZKPlayConvertFileStop(int instance)
{
    return with(instance, [&](PlayInstance &p) { return p.stopConvert(); });
}

// Only 1 has an effect, and it applies to the whole process; other values are accepted and do
// nothing.
int ZKPlayClearFlag(int flag)
{
    if (flag == 1)
        PlayInstance::s_shortageReported = false;
    return ZKPLAY_OK;
}

} // extern "C"
