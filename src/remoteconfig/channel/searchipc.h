#pragma once
// The worker of the quick-add dialog: asks the recorder, on the worker's own thread, for the
// cameras it found on its network and always answers the dialog with IPC_SEARCH_DONE_EVENT.
#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>

#include <cstdint>

class QZKFactory;

constexpr QEvent::Type IPC_SEARCH_DONE_EVENT = QEvent::Type(1300);

class SearchIPC : public QObject
{
    Q_OBJECT
public:
    SearchIPC(QZKFactory *handle, QObject *dialog);

    // Set by the dialog before it starts a search, never while one runs.
    void setCondition(uint32_t condition) { m_condition = condition; }
    // The cameras of the last search; read by the dialog after the done event.
    QList<QByteArray> takeHits();

    int m_ret = 1; // result of the last query: 0 found, else failed (1 until a query returned)

public slots:
    void search_start();

private:
    static void hitCallback(const char *data, int length, intptr_t user);

    QZKFactory *m_handle = nullptr;
    QObject *m_dialog = nullptr;
    uint32_t m_condition = 0;
    QList<QByteArray> m_hits;
};
