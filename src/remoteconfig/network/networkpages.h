#pragma once
// The network pages of the configuration dialog (network, RTSP, port configuration): their
// registration in the page table, and what the three share: the record calls and the
// refusal message.
#include "netfields.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class QZKFactory;

namespace NetworkPages {

constexpr int kNetworkPageIndex = 6;
constexpr int kRtspPageIndex = 13;
constexpr int kPortPageIndex = 59;

// Texts of the refusals the device would not take.
constexpr int kTextBadAddress = 4020;
constexpr int kTextBadPort = 4021;
constexpr int kTextBadNumber = 4022;

// Reads a single record of the type into record (sized, its size word set here). 0 read, the
// device layer's code otherwise; a failed read leaves record zeroed.
int queryRecord(QZKFactory *handle, int type, QByteArray *record, bool defaults);
// Writes a single record. 0 written, the device layer's code otherwise.
int setRecord(QZKFactory *handle, int type, const QByteArray &record);
// Writes the fields a page changed since it read (base to mine) over the device's current
// record, so what another page wrote meanwhile stays. Written: record and base hold what was
// sent. Not written: record holds mine and the code is returned.
int writeChanges(QZKFactory *handle, int type, const std::vector<NetFields::Field> &fields, QByteArray *record,
                 QByteArray *base, const QByteArray &mine);

// The pages' message over the dialog (RemoteConfig::showMessage). True when the operator
// answered with the confirming button.
bool showMessage(QWidget *parent, const QString &text, const QString &title);
// Tests replace the modal frame (the same runner as RemoteConfig::setMessageRunner).
using MessageRunner = std::function<bool(const QString &text, const QString &title)>;
void setMessageRunner(MessageRunner runner);

} // namespace NetworkPages

// Puts the network pages into the configuration dialog's page table.
void registerNetworkPages();
