#pragma once
// Runs the built vorb-cli as a separate process, the way scripts run it, in
// the en_US.UTF-8 locale unless extra says otherwise.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// extra: variables set for this run on top of the test's own environment.
// A run that has not finished within a minute gives status -1.
inline Run RunCli(const QStringList &arguments, const QByteArray &input = QByteArray(),
                  const QProcessEnvironment &extra = QProcessEnvironment())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORB_CLI_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
