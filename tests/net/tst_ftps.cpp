// The engine over TLS against pyftpdlib on 127.0.0.1 with a certificate made for the run:
// explicit and implicit TLS, the fall-back to plain FTP, certificates that are refused,
// trusted or changed, and a data connection whose TLS cannot start.
#include "ftp/component/FtpEngine.h"
#include "platform/Codepage.h"
#include "support/Files.h"
#include "support/PyFtpServer.h"
#include "support/TestCertificate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using ftp::FtpEngine;
using testing::PyFtpServer;
using testing::randomBytes;
using testing::readAll;
using testing::writeAll;

namespace {

QString fingerprintOf(const QString& pemPath) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath);
    return certificates.isEmpty() ? QString()
                                  : QString::fromLatin1(certificates.constFirst()
                                                            .digest(QCryptographicHash::Sha256)
                                                            .toHex(':')
                                                            .toUpper());
}

bool holdsLineStartingWith(const QStringList& lines, const QString& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
}

} // namespace

class FtpsNetTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QTemporaryDir local_;
    QString certificate_;
    QString otherCertificate_;

    QString rootPath(const QString& name) const { return root_.filePath(name); }
    QString localPath(const QString& name) const { return local_.filePath(name); }
    QString logPath() const { return local_.filePath(QStringLiteral("log.txt")); }
    QString trustPath() const { return local_.filePath(QStringLiteral("trust/trusted-certificates")); }
    QStringList transcript() const { return codepage::splitLines(codepage::fromCp932(readAll(logPath()))); }

    // An engine with short timeouts, a transcript and a trust file of the test's own.
    std::unique_ptr<FtpEngine> engine(ftp::CertificatePrompt prompt = {}) {
        auto e = std::make_unique<FtpEngine>();
        e->setTimeouts({5'000, 5'000, 5'000});
        e->setTrustStore(ftp::TrustStore(trustPath()));
        e->setCertificatePrompt(std::move(prompt));
        e->OpenLog(logPath(), 0);
        return e;
    }
    static ftp::CertificatePrompt answer(bool connect, bool trust, QList<ftp::CertificateQuestion>* asked) {
        return [=](const ftp::CertificateQuestion& question) {
            asked->append(question);
            return ftp::CertificateAnswer{connect, trust};
        };
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid() && local_.isValid());
        certificate_ = local_.filePath(QStringLiteral("server.pem"));
        otherCertificate_ = local_.filePath(QStringLiteral("other.pem"));
        QVERIFY2(testing::makeSelfSignedCertificate(certificate_), "openssl cannot make a certificate");
        QVERIFY(testing::makeSelfSignedCertificate(otherCertificate_));
        writeAll(rootPath(QStringLiteral("readme.txt")), "hello\nworld\n");
    }
    void init() { QFile::remove(trustPath()); }

    // A TLS data connection cut by a bare TCP close may have lost its end: never complete.
    void dataEndWithoutCloseAlertIsBroken() {
        PyFtpServer server;
        server.endDataWithoutCloseAlert();
        QVERIFY(server.start(root_.path(), PyFtpServer::Tls::Explicit, certificate_));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, false, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        int mode = ftp::TextMode;
        QVERIFY_THROWS_EXCEPTION(ftp::FtpError, e->GetFile(QStringLiteral("/readme.txt"),
                                                           localPath(QStringLiteral("cut.txt")), mode));
        QVERIFY(!QFile::exists(localPath(QStringLiteral("cut.txt"))));
    }

    // A TLS data connection ends at the server's close alert and at once, without waiting
    // out a slice of its read (50 ms) for a TCP end that the server sends only after ours.
    void tlsDataEndsAtTheCloseAlert() {
        PyFtpServer server;
        server.holdDataAfterCloseAlert();
        QVERIFY(server.start(root_.path(), PyFtpServer::Tls::Explicit, certificate_));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, false, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        constexpr int kDownloads = 20;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kDownloads; ++i) {
            int mode = ftp::BinaryMode;
            QCOMPARE(e->GetFile(QStringLiteral("/readme.txt"), localPath(QStringLiteral("r.txt")), mode), 1);
        }
        // Each took 50 ms and more while a slice was waited out.
        QVERIFY2(timer.elapsed() < kDownloads * 35, qPrintable(QString::number(timer.elapsed())));
    }

    void explicitTlsMovesFilesByteForByte() {
        PyFtpServer server;
        QVERIFY2(server.start(root_.path(), PyFtpServer::Tls::Explicit, certificate_), qPrintable(server.errorString()));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, false, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        QCOMPARE(asked.size(), 1);
        // Remembered as a server that speaks TLS, with no certificate pinned.
        QCOMPARE(readAll(trustPath()), QStringLiteral("127.0.0.1 %1 -\n").arg(server.port()).toLatin1());
        const ftp::TlsStatus status = e->tlsStatus();
        QVERIFY(status.encrypted && status.dataEncrypted);
        QVERIFY2(status.protocol == u"TLS 1.3" || status.protocol == u"TLS 1.2", qPrintable(status.protocol));
        QVERIFY(!status.cipher.isEmpty());
        const QStringList log = transcript();
        // AUTH TLS comes before the login, PBSZ and PROT after it.
        const auto at = [&](const QString& line) { return log.indexOf(line); };
        QCOMPARE(at(QStringLiteral("AUTH TLS")), 1);
        QVERIFY(log.at(2).startsWith(u"234 "));
        QVERIFY(at(QStringLiteral("USER user")) > 2);
        QVERIFY(at(QStringLiteral("PBSZ 0")) > at(QStringLiteral("PASS ****")));
        QVERIFY(at(QStringLiteral("PROT P")) > at(QStringLiteral("PBSZ 0")));
        QVERIFY(!log.contains(QStringLiteral("CCC")));

        QCOMPARE(*e->GetDir(QString()), QStringList{QStringLiteral("readme.txt")});
        // Binary both ways, larger than one stream buffer.
        const QByteArray binary = randomBytes(3 * 1024 * 1024 + 17, 7);
        writeAll(localPath(QStringLiteral("up.bin")), binary);
        int mode = ftp::BinaryMode;
        QCOMPARE(e->PutFile(localPath(QStringLiteral("up.bin")), QStringLiteral("/"), mode), 1);
        // pyftpdlib closes the file only after its own TLS close, which may follow its 226.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rootPath(QStringLiteral("up.bin"))), binary, 5'000);
        QCOMPARE(e->GetFile(QStringLiteral("/up.bin"), localPath(QStringLiteral("down.bin")), mode), 1);
        QCOMPARE(readAll(localPath(QStringLiteral("down.bin"))), binary);
        // Text both ways: CR LF on the wire, the local line ends back as they were.
        const QByteArray text = QByteArray("line one\nline two\n").repeated(20'000);
        writeAll(localPath(QStringLiteral("up.txt")), text);
        mode = ftp::TextMode;
        QCOMPARE(e->PutFile(localPath(QStringLiteral("up.txt")), QStringLiteral("/"), mode), 1);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rootPath(QStringLiteral("up.txt"))).size(), text.size(), 5'000);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rootPath(QStringLiteral("up.txt"))), text, 5'000);
        QCOMPARE(e->GetFile(QStringLiteral("/up.txt"), localPath(QStringLiteral("down.txt")), mode), 1);
        QCOMPARE(readAll(localPath(QStringLiteral("down.txt"))), text);
        QVERIFY(e->tlsStatus().encrypted);
        e->Close();
        QVERIFY(QFile::remove(rootPath(QStringLiteral("up.bin"))) && QFile::remove(rootPath(QStringLiteral("up.txt"))));
    }

    void implicitTls() {
        PyFtpServer server;
        QVERIFY2(server.start(root_.path(), PyFtpServer::Tls::Implicit, certificate_), qPrintable(server.errorString()));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, false, &asked));
        QCOMPARE(e->Connect(QStringLiteral("ftps://127.0.0.1:%1").arg(server.port()), PyFtpServer::kUser,
                            PyFtpServer::kPassword),
                 0);
        QVERIFY(e->tlsStatus().encrypted);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(*e->GetDir(QString()), QStringList{QStringLiteral("readme.txt")});
        const QStringList log = transcript();
        QVERIFY(log.first().startsWith(u"220 "));
        QVERIFY(!log.contains(QStringLiteral("AUTH TLS")));
        QVERIFY(log.contains(QStringLiteral("PROT P")));
        e->Close();
    }

    void serverWithoutTls() {
        PyFtpServer server;
        QVERIFY(server.start(root_.path()));
        // The bare form asks before it goes on in plain FTP; with no one to ask it does not.
        auto e = engine();
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectClearTextRefused));
        QVERIFY(!holdsLineStartingWith(transcript(), QStringLiteral("USER")));
        e = engine();
        QString asked; // the server's reply the question quotes
        e->setClearTextPrompt([&](const ftp::ClearTextQuestion& question) {
            asked = question.serverReply;
            return true;
        });
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        QVERIFY2(asked.startsWith(u"500 "), qPrintable(asked));
        QVERIFY(!e->tlsStatus().encrypted);
        QStringList log = transcript();
        QCOMPARE(log.at(1), QStringLiteral("AUTH TLS"));
        QVERIFY(log.at(2).startsWith(u"500 "));
        QCOMPARE(log.at(3), QStringLiteral("USER user"));
        QVERIFY(!log.contains(QStringLiteral("PBSZ 0")));
        QCOMPARE(*e->GetDir(QString()), QStringList{QStringLiteral("readme.txt")});
        e->Close();
        // ftpes:// fails as a refused login with nothing sent after AUTH TLS.
        e = engine();
        QCOMPARE(e->Connect(QStringLiteral("ftpes://127.0.0.1:%1").arg(server.port()), PyFtpServer::kUser,
                            PyFtpServer::kPassword),
                 int(ftp::ConnectLoginRefused));
        log = transcript();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(1), QStringLiteral("AUTH TLS"));
        // ftp:// never tries.
        e = engine();
        QCOMPARE(e->Connect(QStringLiteral("FTP://127.0.0.1:%1/").arg(server.port()), PyFtpServer::kUser,
                            PyFtpServer::kPassword),
                 0);
        QCOMPARE(transcript().at(1), QStringLiteral("USER user"));
        e->Close();
        // A user or a path inside the URL is refused before anything is sent.
        e = engine();
        QCOMPARE(e->Connect(QStringLiteral("ftp://user:secret@127.0.0.1:%1").arg(server.port()), QString(), QString()),
                 int(ftp::ConnectBadServerName));
        QCOMPARE(e->Connect(QStringLiteral("ftpes://127.0.0.1:%1/sub").arg(server.port()), QString(), QString()),
                 int(ftp::ConnectBadServerName));
        QVERIFY(transcript().isEmpty());
        // A server that spoke TLS before is refused.
        QVERIFY(ftp::TrustStore(trustPath()).rememberTls(QStringLiteral("127.0.0.1"), server.port()));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectTlsDowngrade));
    }

    void refusedCertificateSendsNoPassword() {
        PyFtpServer server;
        QVERIFY(server.start(root_.path(), PyFtpServer::Tls::Explicit, certificate_));
        // Nobody to ask: refused.
        auto e = engine();
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectCertificateRefused));
        QVERIFY(!holdsLineStartingWith(transcript(), QStringLiteral("USER")));
        QVERIFY(!holdsLineStartingWith(transcript(), QStringLiteral("PASS")));
        // The user says no: refused, after one question that describes the certificate.
        QList<ftp::CertificateQuestion> asked;
        e = engine(answer(false, true, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectCertificateRefused));
        QVERIFY(!holdsLineStartingWith(transcript(), QStringLiteral("PASS")));
        QCOMPARE(asked.size(), 1);
        const ftp::CertificateQuestion& question = asked.constFirst();
        QCOMPARE(question.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(question.port, server.port());
        QVERIFY(question.problems.contains(ftp::CertificateProblem::SelfSigned));
        QVERIFY(!question.changed);
        QCOMPARE(question.sha256, fingerprintOf(certificate_));
        QVERIFY(question.subject.contains(u"localhost"));
        QVERIFY(question.validFrom < QDateTime::currentDateTimeUtc());
        QVERIFY(question.validUntil > QDateTime::currentDateTimeUtc());
        // "No" remembers nothing, whatever the check box said.
        QVERIFY(!QFile::exists(trustPath()));
    }

    void trustedCertificateIsRemembered() {
        PyFtpServer server;
        QVERIFY(server.start(root_.path(), PyFtpServer::Tls::Explicit, certificate_));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, true, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        e->Close();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(readAll(trustPath()),
                 QStringLiteral("127.0.0.1 %1 %2\n").arg(server.port()).arg(fingerprintOf(certificate_)).toLatin1());
        QCOMPARE(QFile::permissions(trustPath()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The same certificate again: no question, also with nobody to ask.
        e = engine();
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        e->Close();
        // Another certificate at the same host and port: asked again, as a changed one.
        const quint16 port = server.port();
        server.stop();
        QCOMPARE(server.start(root_.path(), PyFtpServer::Tls::Explicit, otherCertificate_, port), port);
        asked.clear();
        e = engine(answer(false, false, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectCertificateRefused));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.constFirst().changed);
        QCOMPARE(asked.constFirst().sha256, fingerprintOf(otherCertificate_));
        // A pinned certificate that expired: asked again.
        const QString expired = local_.filePath(QStringLiteral("expired.pem"));
        QVERIFY2(testing::makeExpiredCertificate(expired), "openssl cannot make an expired certificate");
        server.stop();
        QCOMPARE(server.start(root_.path(), PyFtpServer::Tls::Explicit, expired, port), port);
        QVERIFY(
            ftp::TrustStore(trustPath()).trust(QStringLiteral("127.0.0.1"), port, fingerprintOf(expired)));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword),
                 int(ftp::ConnectCertificateRefused));
        QVERIFY(asked.size() == 2 && asked.constLast().problems.contains(ftp::CertificateProblem::Expired));
    }

    // A link at the store's place is not written through, the folder keeps its mode, 1 MiB is read.
    void trustStoreKeepsToItsOwnFile() {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        writeAll(victim, "keep\n");
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        const QString linked = dir.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(victim, linked));
        ftp::TrustStore store(linked);
        QVERIFY(store.trust(QStringLiteral("example.org"), 21, QStringLiteral("AB")));
        QVERIFY(!QFileInfo(linked).isSymLink());
        QCOMPARE(readAll(victim), QByteArray("keep\n"));
        QVERIFY((QFile::permissions(victim) & QFile::ReadOther) &&
                (QFile::permissions(dir.path()) & QFile::ExeOther));
        // An entry beyond the first MiB is not read.
        const QString large = dir.filePath(QStringLiteral("large"));
        writeAll(large, QByteArray(1024 * 1024, '#') + "\nfar 21 AB\n");
        QCOMPARE(ftp::TrustStore(large).check(QStringLiteral("far"), 21, QStringLiteral("AB")),
                 ftp::TrustStore::Verdict::Unknown);
    }

    void failedDataHandshakeIsAnError() {
        PyFtpServer server;
        QVERIFY(server.start(root_.path(), PyFtpServer::Tls::ClearData, certificate_));
        QList<ftp::CertificateQuestion> asked;
        auto e = engine(answer(true, false, &asked));
        QCOMPARE(e->Connect(server.hostAndPort(), PyFtpServer::kUser, PyFtpServer::kPassword), 0);
        QElapsedTimer timer;
        timer.start();
        int mode = ftp::BinaryMode;
        try {
            e->GetFile(QStringLiteral("/readme.txt"), localPath(QStringLiteral("x.txt")), mode);
            QFAIL("a download over a data connection without TLS succeeded");
        } catch (const ftp::FtpError& error) {
            QVERIFY2(error.message().contains(u"could not be secured"), qPrintable(error.message()));
        }
        QVERIFY(timer.elapsed() < 12'000);
        QVERIFY(!QFile::exists(localPath(QStringLiteral("x.txt"))));
        e->Close();
    }
};

QTEST_GUILESS_MAIN(FtpsNetTest)
#include "tst_ftps.moc"
