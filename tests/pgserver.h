#pragma once
// A PostgreSQL server of the test's own: initdb in a temporary folder, as an
// unprivileged user (the "postgres" system user when the test runs as root,
// the test's own user otherwise), listening on 127.0.0.1 and a socket in
// that folder only, stopped when the object goes. The role "vorb" logs in
// with a password, which the tests hand over through PGPASSWORD as a lab's
// workstation would.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class TPgServer
{
public:
    static constexpr const char *Password = "vorb-test-secret";
    static constexpr const char *User = "vorb";

    // Empty when the server runs; otherwise why it does not. Absent is true
    // when the PostgreSQL server package is not installed at all.
    QString Start(bool *absent)
    {
        *absent = false;
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                m_bin = bin;
        }
        if (m_bin.isEmpty()) {
            *absent = true;
            return QStringLiteral("the PostgreSQL server (Debian package postgresql) is not installed");
        }
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_data = m_dir.filePath(QStringLiteral("data"));
        const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
        {
            QFile pw(pwfile);
            if (!pw.open(QIODevice::WriteOnly) || pw.write(Password) < 0)
                return QStringLiteral("cannot write %1").arg(pwfile);
        }
        if (geteuid() == 0) {
            // The server refuses to run as root: the folder goes to the
            // system user the package created.
            m_runAs = QStringLiteral("postgres");
            QProcess chown;
            chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), m_runAs, m_dir.path()});
            if (!chown.waitForFinished() || chown.exitCode() != 0)
                return QStringLiteral("cannot hand %1 to the user postgres").arg(m_dir.path());
        }
        QString output;
        if (!Run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QLatin1String(User), QStringLiteral("--pwfile"),
                  pwfile, QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--auth-local=scram-sha-256"),
                  QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-locale")},
                 &output))
            return QStringLiteral("initdb failed: ") + output;
        QFile::remove(pwfile);
        // A port picked at random among the unassigned ones; a clash only
        // costs another try.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = 20000 + static_cast<int>(QRandomGenerator::global()->bounded(20000));
            const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                        .arg(m_port)
                                        .arg(m_dir.path());
            if (Run(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), m_data, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                     QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                     QStringLiteral("start")},
                    &output)) {
                m_running = true;
                return QString();
            }
        }
        QFile log(m_dir.filePath(QStringLiteral("log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("the server did not start: ") + output + QString::fromLocal8Bit(log.readAll());
    }

    void Stop()
    {
        if (!m_running)
            return;
        QString output;
        Run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
             QStringLiteral("stop")},
            &output);
        m_running = false;
    }

    ~TPgServer() { Stop(); }

    int Port() const { return m_port; }
    bool Running() const { return m_running; }

private:
    bool Run(const QString &tool, const QStringList &arguments, QString *output)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = m_bin + QLatin1Char('/') + tool;
        if (m_runAs.isEmpty())
            process.start(program, arguments);
        else
            process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + arguments);
        const bool finished = process.waitForFinished(120000);
        *output = QString::fromLocal8Bit(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    QString m_runAs;
    int m_port = 0;
    bool m_running = false;
};
