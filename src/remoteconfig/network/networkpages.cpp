/*
 * Gives the network pages their common path to the device and puts their factories into the
 * dialog's page table. A page reads its record with queryRecord, edits a copy, and sends it either
 * whole through setRecord or through writeChanges, which reads again and merges before it sends.
 * The first four bytes of each record hold its own size, and a read counts only when the answer
 * carries the size asked for. Messages and refusals are passed on to RemoteConfig, so these pages
 * share its message runner. No record is kept here: each page owns its buffers and passes them in.
 */
#include "fieldrefusal.h"
#include "networkpages.h"

#include "cloudstorage_and_emailpage.h"
#include "ddnspage.h"
#include "email_and_emailschedulepage.h"
#include "ftppage.h"
#include "gb28181.h"
#include "ieeepage.h"
#include "ipfilter.h"
#include "mobilepage.h"
#include "networkpage.h"
#include "platformpage.h"
#include "portconfigurationpage.h"
#include "protocolpage.h"
#include "rtsppage.h"
#include "snmpbase.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

#include <QLineEdit>

#include <cstring>

namespace NetworkPages {

int queryRecord(QZKFactory *handle, int type, QByteArray *record, bool defaults)
{
    // The size word takes four bytes, so a smaller buffer is turned down before anything is
    // written to it.
    if (!record || record->size() < 4)
        return 1;
    // Old content is cleared first, so nothing of an earlier read can pass for part of this
    // answer.
    record->fill('\0');
    const uint32_t size = uint32_t(record->size());
    std::memcpy(record->data(), &size, 4); // little-endian hosts, as the records
    ParamQueryExRequest request{};
    request.type = type;
    request.buffer = record->data();
    request.size = int32_t(record->size());
    const int rc = defaults ? QZKAdapterQueryDefaultParamEx(handle, &request) : QZKAdapterQueryParamEx(handle, &request);
    uint32_t answered = 0;
    std::memcpy(&answered, record->constData(), 4);
    // The call may succeed and still answer in another layout. If 100 was asked for and the word
    // comes back as 96, the offsets of the caller can't be relied on, and the read ends as failure
    // 1.
    if (rc == 0 && answered != size) {
        // A record of another form than asked for: nothing of it is shown or written back.
        record->fill('\0');
        std::memcpy(record->data(), &size, 4);
        return 1;
    }
    if (rc != 0) {
        // A failed call may have filled part of the buffer. Only the size word is put back, so the
        // record is ready for another request.
        record->fill('\0');
        std::memcpy(record->data(), &size, 4);
    }
    return rc;
}

int setRecord(QZKFactory *handle, int type, const QByteArray &record)
{
    ParamSetRequest request{};
    request.type = type;
    request.records = record.constData();
    request.count = 1;
    return QZKAdapterSetParam(handle, &request);
}

// With base port 80, mine 8080 and a web port of 80 still on the device, the port goes out as
// 8080, while a field this page left alone goes out as the fresh read has it.
int writeChanges(QZKFactory *handle, int type, const std::vector<NetFields::Field> &fields, QByteArray *record,
                 QByteArray *base, const QByteArray &mine)
{
    // The fresh buffer takes its length from mine, so both sides of the merge have the same
    // layout.
    QByteArray fresh(mine.size(), '\0');
    int rc = queryRecord(handle, type, &fresh, false);
    if (rc == 0) {
        const QByteArray merged = NetFields::mergeChanges(*base, mine, fresh, fields);
        rc = setRecord(handle, type, merged);
        // Base moves on only after a successful write. After a failure it keeps the older values,
        // so the next save still sees the operator's edits as changes.
        if (rc == 0) {
            *record = merged;
            *base = merged;
            return 0;
        }
    }
    *record = mine;
    return rc;
}

bool inReach(const QWidget *page, const QWidget *field) { return RemoteConfig::inReach(page, field); }

// Take means port holds the number. Text that does not parse is refused only if the operator can
// get at the field to correct it; otherwise Keep tells the caller to leave the record's value
// alone.
PortField portField(const QWidget *page, const QLineEdit *field, uint32_t *port)
{
    if (NetFields::parsePort(field->text(), port))
        return PortField::Take;
    return inReach(page, field) ? PortField::Refuse : PortField::Keep;
}

QString namedMessage(const QString &fieldName, const QString &text) { return RemoteConfig::namedMessage(fieldName, text); }

void refuseField(QWidget *page, const QString &title, const QString &fieldName, const QString &text, QWidget *field)
{
    RemoteConfig::refuseSave(page, title, namedMessage(fieldName, text), field);
}

bool showMessage(QWidget *parent, const QString &text, const QString &title)
{
    return RemoteConfig::showMessage(parent, text, title);
}

void setMessageRunner(MessageRunner r) { RemoteConfig::setMessageRunner(std::move(r)); }

} // namespace NetworkPages

void registerNetworkPages()
{
    using namespace RemoteConfig;
    // The factories capture nothing and build a page only when the table calls them, with the
    // shell as its Qt parent.
    registerPage(NetworkPages::kNetworkPageIndex, [](const PageContext &c) { return new NetworkPage(c.shell); });
    registerPage(NetworkPages::kRtspPageIndex, [](const PageContext &c) { return new RTSPPage(c.shell); });
    registerPage(NetworkPages::kPortPageIndex, [](const PageContext &c) { return new PortConfigurationPage(c.shell); });
    registerPage(ProtocolPage::kPageIndex, [](const PageContext &c) { return new ProtocolPage(c.shell); });
    registerPage(MobilePage::kPageIndex, [](const PageContext &c) { return new MobilePage(c.shell); });
    registerPage(IPFilter::kPageIndex, [](const PageContext &c) { return new IPFilter(c.shell); });
    registerPage(SnmpBase::kPageIndex, [](const PageContext &c) { return new SnmpBase(c.shell); });
    registerPage(PlatformPage::kPageIndex, [](const PageContext &c) { return new PlatformPage(c.shell); });
    registerPage(Email_And_EmailSchedulePage::kPageIndex,
                 [](const PageContext &c) { return new Email_And_EmailSchedulePage(c.shell); });
    registerPage(DDNSPage::kPageIndex, [](const PageContext &c) { return new DDNSPage(c.shell); });
    registerPage(FTPPage::kPageIndex, [](const PageContext &c) { return new FTPPage(c.shell); });
    registerPage(CloudStorage_And_EmailPage::kPageIndex,
                 [](const PageContext &c) { return new CloudStorage_And_EmailPage(c.shell); });
    registerPage(GB28181::kPageIndex, [](const PageContext &c) { return new GB28181(c.shell); });
    registerPage(IEEEPage::kPageIndex, [](const PageContext &c) {
        auto *page = new IEEEPage(c.shell);
        // An install or delete is saved at once by the dialog, which also checks the right.
        if (auto *shell = qobject_cast<RemoteSetWidget *>(c.shell)) {
            // The runner is stored in the page and may be called late, so it holds a QPointer,
            // which turns null when the shell is destroyed, instead of a bare pointer.
            QPointer<RemoteSetWidget> guard(shell);
            page->setSaveRunner([guard] {
                if (guard)
                    guard->paramSetSlot();
            });
        }
        return page;
    });
}
