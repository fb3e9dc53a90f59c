#pragma once

#include <QString>

class QDateTime;

// Writes a crash dump when the process dies of a fatal signal, then ends the process with a
// non-zero status. One instance, constructed first thing in main and kept for the whole run.
class MiniDumper
{
public:
    explicit MiniDumper(bool verbose);
    ~MiniDumper();

    MiniDumper(const MiniDumper &) = delete;
    MiniDumper &operator=(const MiniDumper &) = delete;

    // Where dumps go; the per-user data folder of the program unless changed.
    void setDumpFolder(const QString &folder);
    QString dumpFolder() const;

    // "<folder>/<base>_yyyy_MM_dd_hh_mm_ss.dmp"
    static QString dumpFileName(const QString &folder, const QString &baseName, const QDateTime &localTime);

private:
    bool m_verbose;
};
