// The command line read before the application object exists, and the guard that turns a display
// Qt cannot open into one line and an exit code.
#include "startup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>

namespace Startup {

namespace {

constexpr char kDefaultPlatform[] = "xcb"; // Qt's own default on this system

// A null valueName marks a plain switch. The same rows feed the parser in parse() and the printed
// list in helpText(), so an option added here turns up in both.
struct OptionLine {
    QStringList names;
    const char *valueName;
    const char *description;
};

// The console's own options and the two of Qt's that choose where its windows go.
const QList<OptionLine> &optionLines()
{
    static const QList<OptionLine> lines = {
        {{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")}, nullptr,
         "Prints these options and the environment variables read, then ends."},
        {{QStringLiteral("platform")}, "name",
         "The display platform: xcb (an X display, the default) or offscreen (none)."},
        {{QStringLiteral("display")}, "name", "The X display to open instead of the one DISPLAY names."},
    };
    return lines;
}

struct EnvironmentLine {
    const char *name;
    const char *description;
};

// Rows for helpText() to print and no more: adding one changes the help, not what the program
// reads. DisplayGuard asks for QT_QPA_PLATFORM and DISPLAY by their names.
constexpr EnvironmentLine kEnvironment[] = {
    {"DISPLAY", "The X display the console opens."},
    {"QT_QPA_PLATFORM", "The display platform, as -platform (which wins over it)."},
    {"HOME, XDG_CONFIG_HOME", "Where the per-user settings, database and crash dumps go."},
    {"TMPDIR", "Where the socket lies that keeps a second copy from starting."},
    {"ORVADEX_SEARCH_TARGET", "host:port the LAN search asks instead of broadcasting (./run: the emulator)."},
    {"ORVADEX_JSON_SEARCH_TARGET", "host:port the second family's discovery asks instead of broadcasting."},
    {"ORVADEX_SILENT_AUDIO", "When set, no sound is played (alarms, live audio)."},
    {"ORVADEX_STARTUP_PROBE", "When set, says \"orvadex: main window shown\" once it is painted, then ends."},
};

// Shared by wantsHelp() and failureText(), so both understand the line alike. It calls the
// parser's parse(), which leaves errors to the caller, where process() would end the program at an
// unknown option.
void parse(QCommandLineParser &parser, const QStringList &arguments)
{
    // Qt's own options come with one dash ("-platform"); none of these is a bundle of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionLine &line : optionLines()) {
        QCommandLineOption option(line.names, QString::fromLatin1(line.description));
        // A value name is what makes the parser expect a value: with it, "-platform offscreen"
        // takes the second word as the value; without it, the option is a switch.
        if (line.valueName)
            option.setValueName(QString::fromLatin1(line.valueName));
        parser.addOption(option);
    }
    // Options of Qt's not listed here are Qt's to judge: an unknown one is no error here.
    (void)parser.parse(arguments);
}

// A switch lists its names, one dash for a single letter and two for a word: "-h, --help, -?". An
// option with a value shows its first name alone, with one dash as Qt spells it: "-platform
// <name>".
QString optionText(const OptionLine &line)
{
    QStringList names;
    for (const QString &name : line.names)
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (line.valueName)
        text = QLatin1Char('-') + line.names.first() + QStringLiteral(" <%1>").arg(QLatin1String(line.valueName));
    return text;
}

// ---- the guard ----

struct HeldMessage {
    QtMsgType type;
    // The context holds bare pointers that need not outlive the handler call, so their strings are
    // copied here.
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// The mutex covers the held list. The failure line is finished before the handler is installed and
// only read afterwards.
struct GuardState {
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    QList<HeldMessage> held;
    QByteArray failureLine;
};
// A message handler is a plain function without a data pointer, so its state has to be reachable
// from here. There is room for one guard at a time.
GuardState *g_guard = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Qt calls the handler on whichever thread logs, so appending needs the lock.
    QMutexLocker lock(&g_guard->mutex);
    if (type == QtFatalMsg) {
        // Qt ends the process after a fatal message; what it held back only explains the abort.
        std::fputs(g_guard->failureLine.constData(), stderr);
        // _Exit() runs no exit handlers or static destructors and need not flush streams, so the
        // line is pushed out first.
        std::fflush(stderr);
        std::_Exit(kNoDisplayExitCode);
    }
    g_guard->held.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                          QByteArray(context.category), text});
}

} // namespace

// The program's own name stays in front as element 0; the parser skips the first element and would
// otherwise lose a real option.
QStringList argumentList(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// Asking for "help" also answers for "h" and "?", since they are names of one option. No
// application object is needed.
bool wantsHelp(const QStringList &arguments)
{
    QCommandLineParser parser;
    parse(parser, arguments);
    return parser.isSet(QStringLiteral("help"));
}

QString helpText()
{
    QString text = QStringLiteral("Usage: orvadex [options]\n"
                                  "Orvadex video-surveillance console.\n\nOptions:\n");
    // One column width serves both lists. The longest label is ORVADEX_JSON_SEARCH_TARGET with 26
    // characters, so descriptions start after 2 + 26 + 2 = 30 characters.
    int width = 0;
    for (const OptionLine &line : optionLines())
        width = qMax(width, int(optionText(line).size()));
    for (const EnvironmentLine &line : kEnvironment)
        width = qMax(width, int(qstrlen(line.name)));
    // A negative field width pads on the right, which keeps the labels flush left.
    for (const OptionLine &line : optionLines())
        text += QStringLiteral("  %1  %2\n").arg(optionText(line), -width).arg(QLatin1String(line.description));
    text += QStringLiteral("\nEnvironment:\n");
    for (const EnvironmentLine &line : kEnvironment)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(line.name), -width).arg(QLatin1String(line.description));
    return text;
}

DisplayGuard::DisplayGuard(const QStringList &arguments)
{
    // The handler may run as soon as it is installed, so the failure line and the global pointer
    // are set before that. The previous handler is known only afterwards, which is harmless
    // because holdMessage() does not use it.
    auto *state = new GuardState;
    state->failureLine = failureText(arguments, qEnvironmentVariable("QT_QPA_PLATFORM"),
                                     qEnvironmentVariable("DISPLAY")).toLocal8Bit() + '\n';
    g_guard = state;
    state->previous = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard()
{
    // The old handler goes back first; otherwise the messages sent on below would land in the held
    // list again.
    qInstallMessageHandler(g_guard->previous);
    QList<HeldMessage> held;
    {
        QMutexLocker lock(&g_guard->mutex);
        // The list is taken out under the lock, and the block ends before the state is deleted,
        // because the locker still has to release a mutex that exists.
        held.swap(g_guard->held);
    }
    delete g_guard;
    g_guard = nullptr;
    for (const HeldMessage &m : held) {
        // A null pointer was stored as an empty array and becomes null again here, the form in
        // which Qt passes an unknown file, function or category. The pointers lead into m, which
        // outlives the call.
        const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                         m.function.isEmpty() ? nullptr : m.function.constData(),
                                         m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

// Works from the values handed in and reads no environment itself, so the result depends on the
// arguments alone.
QString DisplayGuard::failureText(const QStringList &arguments, const QString &platformVariable,
                                  const QString &displayVariable)
{
    QCommandLineParser parser;
    parse(parser, arguments);
    // The option wins over the variable as soon as it is given, even with an empty value.
    QString platform = parser.isSet(QStringLiteral("platform")) ? parser.value(QStringLiteral("platform"))
                                                                : platformVariable;
    // Empty counts as xcb. Of "xcb:option=value;offscreen" the test below keeps
    // "xcb:option=value", then "xcb", and goes on to the display; "offscreen" ends with the
    // platform message.
    if (platform.isEmpty())
        platform = QLatin1String(kDefaultPlatform);
    // "xcb:option=value" and fall-back lists ("xcb;offscreen") name the plugin first.
    if (platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0) != QLatin1String(kDefaultPlatform))
        return QStringLiteral("orvadex: the display platform \"%1\" cannot be started; "
                              "-platform xcb opens an X display, -platform offscreen needs none.")
            .arg(platform);
    const QString display = parser.isSet(QStringLiteral("display")) ? parser.value(QStringLiteral("display"))
                                                                   : displayVariable;
    if (display.isEmpty())
        return QStringLiteral("orvadex: no display: DISPLAY is not set. Start the console on an X display, "
                              "or with QT_QPA_PLATFORM=offscreen to run without a screen.");
    return QStringLiteral("orvadex: cannot open the X display \"%1\": no X server answers there "
                          "or it refuses this user.")
        .arg(display);
}

} // namespace Startup
