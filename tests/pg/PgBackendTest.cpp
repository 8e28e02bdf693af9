#include "../login/LoginTestSupport.h"
#include "../vdb/VdbTestSupport.h"
#include "ChangeLog.h"
#include "DatabaseServer.h"
#include "DatabaseUri.h"
#include "LoginControls.h"
#include "PgAdmin.h"
#include "PgErrors.h"
#include "ScriptedMessageBoxes.h"
#include "StringConversions.h"
#include "TestDatabases.h"
#include "vcoOpenDatabase.h"

#include <QCoreApplication>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// clang-format off
struct UriCase { const char16_t* uri; const char16_t* shown; const char16_t* database; };
const UriCase kUris[] = {
    {u"postgresql://u:geheim@host:5432/kunden", u"postgresql://u@host:5432/kunden", u"kunden"},
    {u"postgres://u:p%40ss@h/db?password=x&host=/run", u"postgres://u@h/db?host=/run", u"db"},
    {u"postgresql:///db?PassWord=x", u"postgresql:///db", u"db"},
    {u"postgresql://h?dbname=Firma%20A&password=", u"postgresql://h?dbname=Firma%20A", u"Firma A"},
    {u"postgresql://a:b:c@[::1]/x", u"postgresql://a@[::1]/x", u"x"},
    {u"/home/u/kunden.vdb", u"/home/u/kunden.vdb", u""},
};
// clang-format on

TEST(DatabaseUriTest, PasswordsNeverLeaveTheUri) {
    for (const UriCase& c : kUris) {
        const QString uri = QString::fromUtf16(c.uri);
        SCOPED_TRACE(uri.toStdString());
        EXPECT_EQ(uriWithoutPassword(uri), QString::fromUtf16(c.shown));
        if (isServerUri(uri)) {
            EXPECT_EQ(uriDatabaseName(uri), QString::fromUtf16(c.database));
        }
    }
}

class PgBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        TableSchema t = tableOf(u"T"_s, {u"Wert"_s});
        t.fields << textField(u"Tel"_s, u"length(\"Tel\") <= 5"_s);
        uri = fx.create(u"backend"_s, schemaOf({t}));
        fx.insert(uri, u"T"_s, {u"Wert"_s}, {{u"alt"_s}});
        role = u"Plain_%1"_s.arg(QCoreApplication::applicationPid());
        TestDatabases::superuserExec(u"postgres"_s,
                                     u"DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                     "rolname = '%1') THEN CREATE ROLE \"%1\" LOGIN PASSWORD "
                                     "'plain'; END IF; END$$"_s.arg(role));
    }

    TestDatabases fx{Backend::Pg};
    QString uri;
    QString role;
};

TEST_F(PgBackendTest, LoginErrorsKeepTheFileDatabasesNumbers) {
    const QString folder = TestDatabases::clusterFolder();
    const QString bare = u"postgresql:///postgres?host="_s + folder;
    const QString missing = u"postgresql:///nirgends?host="_s + folder;
    const QString nowhere = u"postgresql:///x?host=/nonexistent-socket-folder"_s;
    // clang-format off
    struct Case { QString location; QString user; QString password; qint32 flags; quint32 code; };
    const Case cases[] = {
        {uri, u"ADMIN"_s, u"falsch"_s, 0, VdbCode::WrongPassword},
        {uri, u"admin"_s, u"admin"_s, 0, VdbCode::WrongPassword}, // roles keep their case
        {uri, u"NIEMAND"_s, u"x"_s, 0, VdbCode::WrongPassword},   // the server does not say which
        {uri, u"ADMIN"_s, u""_s, 0, VdbCode::WrongPassword},
        {uri, role, u"plain"_s, OpenFlag::DatabaseAdmin, VdbCode::NoDatabaseAdminRight},
        {uri, role, u"plain"_s, OpenFlag::UserAdmin, VdbCode::NoUserAdminRight},
        {bare, u"ADMIN"_s, u"admin"_s, 0, VdbCode::NotADatabase},
        {missing, u"ADMIN"_s, u"admin"_s, 0, PgCode::CannotConnect},
        {nowhere, u"ADMIN"_s, u"admin"_s, 0, PgCode::CannotConnect},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.location + u' ' + c.user).toStdString());
        const QString text =
            expectServerError([&] { fx.open(c.location, c.user, c.password, c.flags); }, c.code);
        EXPECT_FALSE(text.contains(u"postgres:postgres"_s)) << text.toStdString();
    }
    const DatabasePtr plain = fx.open(uri, role, u"plain"_s);
    EXPECT_EQ(plain->Logon()->CurrentUser()->Name(), role);
    // Nor may a role without CREATEROLE add users.
    const QString asPlain =
        QString(uri).replace(u"postgresql:///"_s, u"postgresql://"_s + role + u":plain@/"_s);
    expectServerError([&] { PgAdmin(asPlain).addUser(u"X"_s, u"y"_s, false, false); },
                      PgCode::NoPrivilege);
    EXPECT_EQ(
        fx.open(uri, u"ADMIN"_s, u"admin"_s, OpenFlag::DatabaseAdmin | OpenFlag::UserAdmin)->Name(),
        u"Test"_s);
}

TEST_F(PgBackendTest, PasswordInTheUriReachesNeitherFileNameNorLog) {
    const QString withPassword = uri.replace(u"postgresql:///"_s, u"postgresql://ADMIN:admin@/"_s);
    const DatabasePtr db = DatabaseServer().OpenDatabase(withPassword, u"ADMIN"_s, {}, 0);
    EXPECT_FALSE(db->FileName().contains(u"admin"_s)) << db->FileName().toStdString();
    EXPECT_TRUE(isServerUri(db->FileName()));
    const QString log = ChangeLog::logPathFor(db->FileName(), QDateTime({2026, 12, 7}, {9, 5}));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           u"/Logs/Telnormer/"_s + uriDatabaseName(uri) + u'/';
    EXPECT_EQ(log, folder + uriDatabaseName(uri) + u"_2026-12-07 09-05-00.txt"_s);
}

// Another session's write is never overwritten: a record it changed since this cursor read it
// fails as locked at once.
TEST_F(PgBackendTest, OtherSessionsWritesAreNeverOverwritten) {
    const DatabasePtr mine = fx.open(uri, u"ADMIN"_s, u"admin"_s, 0, 100);
    const DatabasePtr theirs = fx.open(uri, u"ADMIN"_s, u"admin"_s, 0, 100);
    const TablePtr t = mine->Tables()->Item(u"T"_s);
    const TablePtr o = theirs->Tables()->Item(u"T"_s);
    t->MoveFirst(0);
    o->MoveFirst(0);
    ASSERT_EQ(t->Fields()->Item(0)->Value(), QVariant(u"alt"_s));
    o->Fields()->Item(0)->SetValue(u"ihre"_s);
    o->Update(0);
    mine->GetTransaction(0)->Begin(0);
    t->Fields()->Item(0)->SetValue(u"meine"_s);
    expectServerError([&] { t->Update(0); }, VdbCode::Locked);
    // The failed write re-read the record; the batch goes on and can store a fresh value.
    EXPECT_EQ(t->Fields()->Item(0)->Value(), QVariant(u"ihre"_s));
    t->Fields()->Item(u"Tel"_s)->SetValue(u"123456"_s);
    expectServerError([&] { t->Update(0); }, VdbCode::ConditionViolated);
    t->Fields()->Item(u"Tel"_s)->SetValue(u"12345"_s);
    t->Fields()->Item(0)->SetValue(u"meine"_s);
    t->Update(0);
    mine->GetTransaction(0)->Commit();
    o->MoveFirst(0);
    EXPECT_EQ(o->Fields()->Item(0)->Value(), QVariant(u"meine"_s));
}

// The dialog takes a URI as it is: no ".vdb" added, no file looked for, its '?' no wildcard.
TEST_F(PgBackendTest, LoginDialogOpensAUri) {
    ScriptedMessageBoxes boxes;
    vcoOpenDatabase login(
        boxes, [] { return std::make_shared<DatabaseServer>(); }, FileChooser());
    whenModal([&](QWidget*) {
        LoginControls(&login.dialog()).txtPassword->setText(u"admin"_s);
        LoginControls(&login.dialog()).cmdOK->click();
    });
    const QString typed = uri.replace(u"postgresql:///"_s, u"postgresql://ADMIN:geheim@/"_s);
    const DatabasePtr db = login.OpenDB(typed, u"admin"_s);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->FileName(), uriWithoutPassword(typed));
    EXPECT_EQ(db->Logon()->CurrentUser()->Name(), u"ADMIN"_s);
}

} // namespace
