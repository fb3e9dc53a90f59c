#pragma once
// The demo fleet: one emulated device of every kind and page profile the console handles, as
// ./run starts it (orvadex-emulator --demo-fleet) and as the fleet test checks it. The named
// profiles here are also what a device list (--config) may ask for by "profile".
#include "emulator.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace orvadex::emu {

// Device-information bytes the profiles set as devices of those kinds carry them.
namespace profilebytes {
constexpr int kAccountEditor = 173;      // not 0: the accounts can be edited in full
constexpr int kDownloadBySpan = 284;     // not 0: recordings download by a time span
constexpr int kAnalytics = 416;          // bit 3 older generation, bits 3 and 5 newer generation
constexpr int kFunctionReport = 418;     // bit 4 (word bit 20): functions reported per channel
constexpr uint8_t kOlderAnalytics = 0x08;
constexpr uint8_t kNewerAnalytics = 0x28;
constexpr uint8_t kFunctionReportBit = 0x10;
constexpr uint8_t kAnalyticsScheduleModel = 2; // model byte 2 offers the analytics schedule
} // namespace profilebytes

// The type codes of the two camera families whose menus differ.
constexpr uint32_t kCameraTypeCode = 0x5A4B0406u;      // ROI, lens shade
constexpr uint32_t kOtherCameraTypeCode = 0x5A4B0402u; // SNMP, 802.1X, alarm block, GB/T 28181
constexpr uint32_t kKind1TypeCode = 0x5A4B0100u;

// Ability bits an IP channel reports in its status (word at 44), as recorders with IP cameras
// report them: main (0), sub (1) and mobile (2) stream, OSD (3), colour (4), privacy zones (6),
// motion (7) and its preview (8), PTZ (10), image settings (11).
constexpr uint32_t kIpChannelAbilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800;

// A device of a named profile; false for a name no profile has.
bool namedProfile(const QString &name, DeviceSpec *spec);
QStringList profileNames();

struct FleetDevice
{
    QString profile; // its named profile
    QString kind;    // what a newcomer reads: the kind of device
    QString shows;   // what to try on it
};

// The fleet in port order; the JSON-command devices come after it.
QList<FleetDevice> demoFleet();
// The devices of the fleet, in the same order: what --demo-fleet starts.
QList<DeviceSpec> demoFleetSpecs();
constexpr int kDemoFleetJsonDevices = 1;
const QString &jsonFleetKind();
const QString &jsonFleetShows();
// How often the fleet raises alarms at kDemoFleetAlarmPace, as --help and --print-fleet say it.
QString demoFleetAlarmPaceText();

} // namespace orvadex::emu
