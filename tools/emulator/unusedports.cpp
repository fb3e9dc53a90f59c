/*
 * Edits a device's parameters by reading each record set from the emulator, changing bytes at
 * fixed offsets and handing the set back. Four services keep switch and port in the device-wide
 * header, which switchOff() handles. Stream protocols are a list of entries and get their own
 * loop.
 */
#include "unusedports.h"

#include "emulator.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/mailparams.h"
#include "protocol/netparams.h"
#include "protocol/netservices.h"

namespace orvadex::emu {

namespace {

uint8_t *recordBytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }

// The device-wide record of the type with its on/off byte cleared and its port at 0.
void switchOff(Emulator &emulator, int device, int type, int enableOffset, int enableWidth, int portOffset)
{
    ParamRecords records = emulator.paramRecords(device, type);
    // A header too short for the switch or the four port bytes leaves the parameter as it is.
    if (records.header.size() < portOffset + 4 || records.header.size() < enableOffset + enableWidth)
        return;
    uint8_t *b = recordBytes(records.header);
    // The switch is four bytes wide for RTSP and one for the others.
    for (int i = 0; i < enableWidth; ++i)
        b[enableOffset + i] = 0;
    rec::setU32At(b, portOffset, 0);
    emulator.setParamRecords(device, type, records.header, records.items);
}

} // namespace

void holdUnusedPortsAtZero(Emulator &emulator, int device)
{
    switchOff(emulator, device, rec::EmailParam::kType, rec::EmailParam::Mode, 1, rec::EmailParam::Port);
    switchOff(emulator, device, rec::ftp::kType, rec::ftp::Enable, 1, rec::ftp::Port);
    switchOff(emulator, device, rec::rtsp::kType, rec::rtsp::Enable, 4, rec::rtsp::Port);
    switchOff(emulator, device, rec::Gb28181Param::kType, rec::Gb28181Param::Enable, 1, rec::Gb28181Param::Port);

    namespace p = rec::StreamProtocolParam;
    ParamRecords entries = emulator.paramRecords(device, p::kType);
    for (QByteArray &e : entries.items) {
        // A first name byte of 0 marks an unnamed entry; named ones keep their ports.
        if (e.size() != p::kEntrySize || e.at(p::Name) != 0)
            continue;
        uint8_t *b = recordBytes(e);
        rec::setU32At(b, p::MainPort, 0);
        rec::setU32At(b, p::SubPort, 0);
        b[p::SubStreamEnabled] = 0;
    }
    // The whole list goes back, skipped entries included.
    emulator.setParamRecords(device, p::kType, entries.header, entries.items);
}

} // namespace orvadex::emu
