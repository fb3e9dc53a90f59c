/*
 * Builds the device specs behind the demo fleet and the named profiles. A maker takes a base spec
 * from Emulator::demoSpec or the pir functions, adjusts it, and sends it through helpers that take
 * and return specs by value, so they can be chained without touching the base. profiles() ties
 * each name to its maker, and namedProfile runs that maker on every call, giving the caller a
 * fresh spec. demoFleet lists the same names with text for people, and demoFleetSpecs turns that
 * list into specs in the same order. A new fleet device therefore needs both a table entry and a
 * fleet entry.
 */
#include "demofleet.h"

#include "pirdevices.h"
#include "protocol/olderrules.h"

#include <functional>
#include <utility>

namespace orvadex::emu {

namespace pb = profilebytes;

namespace {

constexpr uint8_t kRecorderAlarmInputs = 4;

// Appends an offset and value pair; it does not look for an earlier pair with the same offset, so
// set each offset once per spec.
void setByte(DeviceSpec &spec, int offset, uint8_t value)
{
    spec.profile.bytes << QPair<int, uint8_t>{offset, value};
}

// What recorders carry: the account-editor byte (their users page edits accounts in full), and
// alarm inputs and an output on the back panel.
DeviceSpec withAccountEditor(DeviceSpec spec)
{
    spec.profile.passwordLock = 1;
    // Fills in the counts only where they are zero, so a base spec that brings its own alarm
    // inputs or outputs keeps them.
    if (!spec.profile.alarmInputs)
        spec.profile.alarmInputs = kRecorderAlarmInputs;
    if (!spec.profile.alarmOutputs)
        spec.profile.alarmOutputs = 1;
    return spec;
}

// Every IP channel reports the abilities recorders report for their cameras.
DeviceSpec withIpAbilities(DeviceSpec spec)
{
    // Clearing first leaves exactly one entry per IP channel, with entry 0 for the first channel
    // after the analog ones. Both channel counts must be final before this runs: 8 channels with 4
    // analog give 4 entries, and a device with analog channels only gets an empty list.
    spec.ipStatus.clear();
    for (int c = spec.analogChannels; c < spec.channels; ++c)
        spec.ipStatus << IpChannelStatus{.functions = kIpChannelAbilities};
    return spec;
}

// What the device calls itself, and the model text it reports.
DeviceSpec named(DeviceSpec spec, const char *name, const char *model)
{
    spec.name = name;
    spec.model = model;
    return spec;
}

DeviceSpec classicRecorder()
{
    DeviceSpec spec = withAccountEditor(Emulator::demoSpec(0));
    // Stored as the pair {284, 1}: any value but 0 at that offset offers download by time span.
    setByte(spec, pb::kDownloadBySpan, 1);
    return named(spec, "Demo DVR", "EMU-DVR8");
}

DeviceSpec networkRecorder()
{
    return named(withIpAbilities(withAccountEditor(Emulator::demoSpec(1))), "Demo NVR", "EMU-NVR16");
}

// Both camera profiles share this base and differ only in type code and texts. withAccountEditor
// is left out on purpose of the recorder-only settings, so the lock byte and alarm counts stay as
// demoSpec(2) has them.
DeviceSpec camera(uint32_t typeCode, const char *name, const char *model)
{
    DeviceSpec spec = Emulator::demoSpec(2);
    spec.profile.typeCode = typeCode;
    return named(withIpAbilities(spec), name, model);
}

DeviceSpec kind1Recorder()
{
    DeviceSpec spec = withAccountEditor(Emulator::demoSpec(0));
    spec.kind = 1;
    // The two counts change together: any channel beyond analogChannels counts as an IP channel.
    spec.channels = 4;
    spec.analogChannels = 4;
    spec.profile.typeCode = kKind1TypeCode;
    return named(spec, "Demo kind-1 DVR", "EMU-MDVR4");
}

// Four analog channels ahead of four IP channels (the emulator sets the hybrid nibble).
DeviceSpec hybridRecorder()
{
    DeviceSpec spec = withAccountEditor(Emulator::demoSpec(0));
    // Set before withIpAbilities below, which then covers channels 4 to 7 and leaves 0 to 3 as the
    // analog ones.
    spec.channels = 8;
    spec.analogChannels = 4;
    return named(withIpAbilities(spec), "Demo hybrid DVR", "EMU-HVR8");
}

// Newer analytics generation: every function on every channel, reported per channel, with the
// analytics schedule (model byte 2).
DeviceSpec newerAnalyticsRecorder()
{
    DeviceSpec spec = withAccountEditor(Emulator::demoSpec(0));
    // The counts come before the analytics list further down, which takes its length from
    // spec.channels. Set later, they would leave the list with the base spec's length.
    spec.channels = 4;
    spec.analogChannels = 4;
    spec.profile.model = pb::kAnalyticsScheduleModel;
    setByte(spec, pb::kAnalytics, pb::kNewerAnalytics);
    setByte(spec, pb::kFunctionReport, pb::kFunctionReportBit);
    spec.analytics = QList<uint8_t>(spec.channels, 0x3F);
    return named(spec, "Demo analytics DVR", "EMU-DVR4-AI");
}

// Older analytics generation (byte 416: bit 3 without bit 5), every function on every channel.
// Without the per-channel function report the console learns a channel's functions from the
// channel status, which it reads from recorders with IP channels: four analog channels ahead of
// four IP channels.
DeviceSpec olderAnalyticsRecorder()
{
    DeviceSpec spec = withAccountEditor(Emulator::demoSpec(0));
    spec.channels = 8;
    spec.analogChannels = 4;
    setByte(spec, orvadex::rec::olderrules::kAnalyticsByte, pb::kOlderAnalytics);
    // Eight entries, so the IP channels get the functions as well as the analog ones; 0x3F sets
    // the six lowest bits, one per function.
    spec.analytics = QList<uint8_t>(spec.channels, 0x3F);
    return named(withIpAbilities(spec), "Demo analytics DVR (older)", "EMU-HVR8-AI");
}

// withIpAbilities replaces whatever channel status the pir spec arrives with, so changes to
// ipStatus belong after that call, not in the base.
DeviceSpec pirRectangles()
{
    DeviceSpec spec = withAccountEditor(pir::rectangleRecorder());
    // Every camera offers PIR and its preview, so each channel can be edited.
    return named(withIpAbilities(spec), "Demo PIR NVR", "EMU-NVR4-PIR");
}

using Maker = std::function<DeviceSpec()>;

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. It holds makers instead of finished specs: no spec is built until its profile is
// asked for, and each request gets its own.
const QList<std::pair<QString, Maker>> &profiles()
{
    static const QList<std::pair<QString, Maker>> table = {
        {QStringLiteral("dvr"), classicRecorder},
        {QStringLiteral("nvr"), networkRecorder},
        {QStringLiteral("camera"), [] { return camera(kCameraTypeCode, "Demo IPC", "EMU-IPC-ROI"); }},
        {QStringLiteral("camera-other"), [] { return camera(kOtherCameraTypeCode, "Demo IPC (second type)", "EMU-IPC2"); }},
        {QStringLiteral("kind1-recorder"), kind1Recorder},
        {QStringLiteral("hybrid"), hybridRecorder},
        {QStringLiteral("newer-analytics"), newerAnalyticsRecorder},
        {QStringLiteral("older-analytics"), olderAnalyticsRecorder},
        {QStringLiteral("pir-display"),
         [] { return named(withAccountEditor(pir::displayDevice()), "Demo PIR DVR (display)", "EMU-DVR4-PIR-D"); }},
        {QStringLiteral("pir-polygon"),
         [] { return named(withAccountEditor(pir::polygonDevice()), "Demo PIR DVR (six corners)", "EMU-DVR4-PIR-P"); }},
        {QStringLiteral("pir-zones"),
         [] { return named(withAccountEditor(pir::zonesDevice(0)), "Demo PIR DVR (zones)", "EMU-DVR4-PIR-Z"); }},
        {QStringLiteral("pir-fine-zones"),
         [] { return named(withAccountEditor(pir::zonesDevice(1)), "Demo PIR DVR (fine zones)", "EMU-DVR4-PIR-F"); }},
        {QStringLiteral("pir-rectangles"), pirRectangles},
    };
    return table;
}

} // namespace

// Names are compared exactly, with case. On false *spec is left as it was; on a match it is
// overwritten whole, so spec must point to an object.
bool namedProfile(const QString &name, DeviceSpec *spec)
{
    for (const auto &[profile, make] : profiles()) {
        if (profile == name) {
            *spec = make();
            return true;
        }
    }
    return false;
}

// Names come in table order, which is also the order of demoFleet.
QStringList profileNames()
{
    QStringList names;
    for (const auto &entry : profiles())
        names << entry.first;
    return names;
}

// The position in this list is the device's place in port order, so a new entry in the middle
// shifts those after it. The first text of each entry must be a name from profiles(), spelled
// alike.
QList<FleetDevice> demoFleet()
{
    return {
        {QStringLiteral("dvr"), QStringLiteral("DVR, 8 analog channels"),
         QStringLiteral("classic pages; playback download by time span")},
        {QStringLiteral("nvr"), QStringLiteral("NVR, 16 IP channels"),
         QStringLiteral("IP cameras, image control, stream pages, channel information")},
        {QStringLiteral("camera"), QStringLiteral("IP camera (ROI type)"),
         QStringLiteral("ROI, lens shade, SD card and record pages")},
        {QStringLiteral("camera-other"), QStringLiteral("IP camera (second type)"),
         QStringLiteral("SNMP, 802.1X, alarm block, GB28181")},
        {QStringLiteral("kind1-recorder"), QStringLiteral("DVR of kind 1, 4 channels"),
         QStringLiteral("platform, MVR and 3G pages")},
        {QStringLiteral("hybrid"), QStringLiteral("hybrid DVR, 4 analog + 4 IP"),
         QStringLiteral("analog channels, capture and capture plan")},
        {QStringLiteral("newer-analytics"), QStringLiteral("analytics DVR, newer generation"),
         QStringLiteral("perimeter, line crossing, stationary object, pedestrian, face, crossing count, analytics schedule")},
        {QStringLiteral("older-analytics"), QStringLiteral("hybrid analytics DVR, older generation"),
         QStringLiteral("perimeter intrusion, crossing statistics and the older rule pages (PEA, OSC)")},
        {QStringLiteral("pir-display"), QStringLiteral("PIR DVR, display model"),
         QStringLiteral("display-variant menu, PIR and PIR area pages")},
        {QStringLiteral("pir-polygon"), QStringLiteral("PIR DVR, six-corner area"), QStringLiteral("PIR polygon page")},
        {QStringLiteral("pir-zones"), QStringLiteral("PIR DVR, zones"), QStringLiteral("PIR zone grid")},
        {QStringLiteral("pir-fine-zones"), QStringLiteral("PIR DVR, fine zones"), QStringLiteral("PIR fine zone grid")},
        {QStringLiteral("pir-rectangles"), QStringLiteral("PIR NVR, 4 IP channels"),
         QStringLiteral("PIR rectangles on IP channels")},
    };
}

QList<DeviceSpec> demoFleetSpecs()
{
    QList<DeviceSpec> specs;
    // Adds one spec per fleet entry, whatever namedProfile returns, so positions here match
    // demoFleet. A fleet name without a maker would put a default DeviceSpec in its place.
    for (const FleetDevice &device : demoFleet()) {
        DeviceSpec spec;
        namedProfile(device.profile, &spec);
        specs << spec;
    }
    return specs;
}

const QString &jsonFleetKind()
{
    // Static because the function returns a reference, which must outlive the call.
    static const QString text = QStringLiteral("JSON-command family recorder");
    return text;
}

const QString &jsonFleetShows()
{
    static const QString text = QStringLiteral("second device family, in that family's edition only: LAN search lists it, live and "
                       "playback; the default edition does not list it and adds it by hand with no channels");
    return text;
}

QString demoFleetAlarmPaceText()
{
    const AlarmPace &pace = kDemoFleetAlarmPace;
    // Spreads one period over the 13 fleet devices, not counting the JSON-command ones. A period
    // of 1300000 ms would give 100 s between alarms, rounded to the nearest second, while the
    // minutes below are cut to whole ones: 21, not 21.7.
    const int fleetSeconds = qRound(pace.periodMs / (1000.0 * double(demoFleet().size())));
    return QStringLiteral("each device one alarm every %1 minutes, on for %2 s, the devices in turn: one about every %3 s from the whole fleet")
        .arg(pace.periodMs / 60000)
        .arg(pace.holdMs / 1000)
        .arg(fleetSeconds);
}

} // namespace orvadex::emu
