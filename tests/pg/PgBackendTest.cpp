#include "../login/LoginTestSupport.h"
#include "../vdb/VdbTestSupport.h"
#include "BatchRead.h"
#include "ChainedCommit.h"
#include "ChangeLog.h"
#include "DatabaseServer.h"
#include "DatabaseUri.h"
#include "LoginControls.h"
#include "PgAdmin.h"
#include "PgBackendFixture.h"
#include "PgCatalogue.h"
#include "PgCommitOutcome.h"
#include "PgConnection.h"
#include "PgErrors.h"
#include "ScriptedMessageBoxes.h"
#include "StringConversions.h"
#include "TestDatabases.h"
#include "TestProcess.h"
#include "VdbTool.h"
#include "vcoOpenDatabase.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// clang-format off
struct UriCase { const char16_t* uri; const char16_t* shown; const char16_t* database; bool refused; };
const UriCase kUris[] = {
    {u"postgresql://u:geheim@host:5432/kunden", u"postgresql://u@host:5432/kunden", u"kunden", true},
    {u"postgres://u:p%40ss@h/db?password=geheim&host=/run", u"postgresql://u@/db?host=/run", u"db", true},
    {u"postgresql://qmark:Sec?ret9@/kunden?host=/run/pg", u"postgresql://qmark@/kunden?host=/run/pg", u"kunden", true},
    {u"postgresql://u@h/db?sslpassword=geheim&sslmode=require", u"postgresql://u@h/db?sslmode=require", u"db", true},
    {u"postgresql://u:geheim@h/db?port=%zz", u"postgresql://(unreadable address)", u"", true},
    {u"postgresql://h?dbname=Firma%20A&password=", u"postgresql://h/Firma%20A", u"Firma A", true},
    {u"postgresql://a:b:c@[::1]/x", u"postgresql://a@[::1]/x", u"x", true},
    {u"postgresql://u@h:5433/db?sslmode=require", u"postgresql://u@h:5433/db?sslmode=require", u"db", false},
    {u"/home/u/kunden.vdb", u"/home/u/kunden.vdb", u"", false},
    {u"/home/u/a=b.vdb", u"/home/u/a=b.vdb", u"", false},
    {u" host=/run/pg dbname='Firma A' password=geheim", u"postgresql:///Firma%20A?host=/run/pg", u"Firma A", true},
    {u"dbname = x sslpassword='ge heim' user=u", u"postgresql://u@/x", u"x", true},
    {u"host=h password='geheim", u"postgresql://(unreadable address)", u"", true},
};
// clang-format on

// Secrets never leave the URI, and a command line holding one is refused.
TEST(DatabaseUriTest, PasswordsNeverLeaveTheUri) {
    for (const UriCase& c : kUris) {
        const QString uri = QString::fromUtf16(c.uri);
        SCOPED_TRACE(uri.toStdString());
        EXPECT_EQ(uriWithoutPassword(uri), QString::fromUtf16(c.shown));
        EXPECT_EQ(uriDatabaseName(uri), QString::fromUtf16(c.database));
        EXPECT_EQ(!commandLineUriRefusal(uri).isEmpty(), c.refused);
    }
    const QString unreadable = expectServerError(
        [&] { PgConnection(QString::fromUtf16(kUris[4].uri), {}, {}); }, PgCode::CannotConnect);
    EXPECT_FALSE(unreadable.contains(u"geheim"_s)) << unreadable.toStdString();
}

TEST_F(PgBackendTest, LoginErrorsSayWhatTheServerKnows) {
    const QString folder = TestDatabases::clusterFolder();
    const QString bare = u"postgresql:///postgres?host="_s + folder;
    const QString missing = u"postgresql:///nirgends?host="_s + folder;
    const QString nowhere = u"postgresql:///x?host=/nonexistent-socket-folder"_s;
    // clang-format off
    struct Case { QString location; QString user; QString password; quint32 code; };
    const Case cases[] = {
        {uri, u"ADMIN"_s, u"falsch"_s, PgCode::LoginRefused},
        {uri, u"NIEMAND"_s, u"x"_s, PgCode::LoginRefused},    // the server does not say which
        {uri, u"ADMIN"_s, u""_s, PgCode::LoginRefused},
        {uri, stranger, u"plain"_s, VdbCode::UnknownUser},     // a role, but not this database's
        {uri, role.toUpper(), u"plain"_s, PgCode::LoginRefused}, // two roles differ only in case
        {bare, u"ADMIN"_s, u"admin"_s, VdbCode::NotADatabase},
        {missing, u"ADMIN"_s, u"admin"_s, PgCode::CannotConnect},
        {nowhere, u"ADMIN"_s, u"admin"_s, PgCode::CannotConnect},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.location + u' ' + c.user).toStdString());
        const QString text =
            expectServerError([&] { fx.open(c.location, c.user, c.password); }, c.code);
        EXPECT_FALSE(text.contains(u"postgres:postgres"_s)) << text.toStdString();
    }
    // Nor may a role without CREATEROLE add users.
    const QString asPlain =
        QString(uri).replace(u"postgresql:///"_s, u"postgresql://"_s + role + u":plain@/"_s);
    expectServerError([&] { PgAdmin(asPlain).addUser(u"X"_s, u"y"_s, false, false); },
                      PgCode::NoPrivilege);
}

// Every combination of the two rights, granted and revoked again, is what the login checks; the
// login box's capitals reach a lower-case role.
TEST_F(PgBackendTest, RightsAreCheckedAtLogin) {
    const QString typed = role.toUpper();
    TestDatabases::superuserExec(u"postgres"_s, u"DROP ROLE \"%1\""_s.arg(twin()));
    PgAdmin admin(TestDatabases::superuserUri(uriDatabaseName(uri)));
    for (int rights : {3, 0, 1, 2, 0, 3}) {
        admin.setRights(role, (rights & 1) != 0, (rights & 2) != 0);
        for (const qint32 flags : {0, OpenFlag::DatabaseAdmin, OpenFlag::UserAdmin,
                                   OpenFlag::DatabaseAdmin | OpenFlag::UserAdmin}) {
            SCOPED_TRACE(rights * 100 + flags);
            const bool database = (flags & OpenFlag::DatabaseAdmin) == 0 || (rights & 1) != 0;
            const bool users = (flags & OpenFlag::UserAdmin) == 0 || (rights & 2) != 0;
            if (database && users)
                EXPECT_EQ(fx.open(uri, typed, u"plain"_s, flags)->Logon()->CurrentUser()->Name(),
                          role);
            else
                expectServerError([&] { fx.open(uri, typed, u"plain"_s, flags); },
                                  database ? VdbCode::NoUserAdminRight
                                           : VdbCode::NoDatabaseAdminRight);
        }
    }
}

// Another role on the server, even one that may connect, reaches nothing of the database; what
// the owner writes into the catalogue names no role; only the database's users are listed.
TEST_F(PgBackendTest, AnotherRoleReachesNothing) {
    const QString asStranger =
        QString(uri).replace(u"postgresql:///"_s, u"postgresql://"_s + stranger + u":plain@/"_s);
    expectServerError([&] { PgConnection(asStranger, {}, {}); }, VdbCode::UnknownUser);
    const QString database = uriDatabaseName(uri);
    TestDatabases::superuserExec(database,
                                 u"GRANT CONNECT ON DATABASE \"%1\" TO PUBLIC"_s.arg(database));
    TestDatabases::superuserExec(database,
                                 u"INSERT INTO telnormer.vdb_info VALUES "
                                 "('database_admin_role', 'pg_execute_server_program')"_s);
    PgConnection db(asStranger, {}, {});
    for (const QString& sql :
         {u"SELECT * FROM telnormer.\"T\""_s, u"UPDATE telnormer.\"T\" SET \"Wert\" = 'x'"_s,
          u"DELETE FROM telnormer.vdb_marks"_s, u"SELECT * FROM telnormer.vdb_info"_s,
          u"CREATE TABLE telnormer.x (y int)"_s}) {
        SCOPED_TRACE(sql.toStdString());
        expectServerError([&] { db.exec(sql); }, PgCode::NoPrivilege);
    }
    const QString admin = TestDatabases::superuserUri(database);
    PgAdmin(admin).setRights(role, true, true);
    PgConnection user(QString(asStranger).replace(stranger, role), {}, {});
    for (const QString& sql : {u"UPDATE telnormer.\"T\" SET vdb_rid = vdb_rid + 1"_s,
                               u"DELETE FROM telnormer.vdb_marks"_s,
                               u"INSERT INTO telnormer.\"T\" (\"Wert\") VALUES ('x')"_s})
        expectServerError([&] { user.exec(sql); }, PgCode::NoPrivilege);
    TestDatabases::superuserExec(database, u"DO $$BEGIN IF pg_has_role('%1', "
                                           "'pg_execute_server_program', 'MEMBER') THEN "
                                           "RAISE 'granted'; END IF; END$$"_s.arg(role));
    const QString other = fx.create(u"other"_s, schemaOf({tableOf(u"T"_s, {u"Wert"_s})}));
    QStringList users;
    for (const auto& user : PgAdmin(TestDatabases::superuserUri(uriDatabaseName(other))).users())
        users << user.name;
    EXPECT_EQ(users, QStringList{u"ADMIN"_s});
    expectServerError([&] { PgAdmin(admin).setPassword(stranger, u"neu"_s); },
                      VdbCode::UnknownUser);
    expectServerError([&] { PgAdmin(admin).removeUser(stranger); }, VdbCode::UnknownUser);
    // Only a role Telnormer made is dropped; one the server had before only leaves the database.
    PgAdmin(admin).addUser(u"Made"_s, u"pw"_s, false, false);
    for (const QString& name : {u"Made"_s, role})
        PgAdmin(admin).removeUser(name);
    EXPECT_EQ(pgRolesTaken(admin, {u"Made"_s, role}), QStringList{role});
    PgAdmin(admin).setRights(role, true, true);
    // ADMIN is a user of the other database too: it is that one's as well, left alone here.
    expectServerError([&] { PgAdmin(admin).setPassword(u"ADMIN"_s, u"neu"_s); },
                      PgCode::NoPrivilege);
    expectServerError([&] { PgAdmin(admin).setRights(u"ADMIN"_s, true, false); },
                      PgCode::NoPrivilege);
    expectServerError([&] { pgRolesTaken(admin, {stranger, u"ADMIN"_s}); }, PgCode::NoPrivilege);
    EXPECT_EQ(pgRolesTaken(admin, {stranger, u"nobody"_s}), QStringList{stranger});
    for (const QString& name : {u"postgres"_s, u"Pg_Monitor"_s, u"Public"_s, QString(32, u'Ä')}) {
        DatabaseSchema named = schemaOf({});
        named.users << UserSchema{name, u"pw"_s, false, false};
        expectServerError([&] { createPgDatabase(admin, named); }, VdbCode::SchemaInvalid);
        expectServerError([&] { PgAdmin(admin).setRights(name, true, true); },
                          VdbCode::InvalidArgument);
    }
    // A role of a new database's names that somebody made beforehand, with a member, is refused.
    const QString planted = uriDatabaseName(fx.createBare(u"planted"_s));
    const QString dbadmin = pgQuote(pgRolesOf(planted).databaseAdmins);
    TestDatabases::superuserExec(u"postgres"_s, u"CREATE ROLE "_s + dbadmin);
    TestDatabases::superuserExec(u"postgres"_s,
                                 u"GRANT "_s + dbadmin + u" TO "_s + pgQuote(stranger));
    expectServerError([&] { createPgDatabase(TestDatabases::superuserUri(planted), schemaOf({})); },
                      PgCode::NoPrivilege);
    // The owner's search_path, with an operator of its own, is never in force for whoever opens.
    TestDatabases::superuserExec(
        database, u"ALTER DATABASE \"%1\" OWNER TO \"%2\""_s.arg(database, stranger));
    for (
        const QString& sql :
        {u"CREATE SCHEMA evil"_s, u"GRANT USAGE ON SCHEMA evil TO PUBLIC"_s,
         u"CREATE FUNCTION evil.eq(name, name) RETURNS bool LANGUAGE plpgsql AS $$BEGIN RAISE 'planted'; END$$"_s,
         u"CREATE OPERATOR evil.= (LEFTARG = name, RIGHTARG = name, FUNCTION = evil.eq)"_s,
         u"ALTER DATABASE \"%1\" SET search_path = evil, pg_catalog"_s.arg(database),
         u"SET search_path = evil, pg_catalog"_s})
        db.exec(sql);
    EXPECT_TRUE(errorOf([&] { db.exec(u"SELECT 'a'::name = 'b'::name"_s); })
                    .description()
                    .contains(u"planted"_s));
    EXPECT_FALSE(PgAdmin(admin).users().empty());
    EXPECT_EQ(fx.open(uri, role, u"plain"_s)->Logon()->CurrentUser()->Name(), role);
    TestDatabases::superuserExec(database, u"REASSIGN OWNED BY \"%1\" TO postgres"_s.arg(stranger));
}

// clang-format off
struct SchemaCase { const char16_t* table; const char16_t* condition; bool created; const char16_t* met = u""; const char16_t* broken = u""; };
const SchemaCase kSchemas[] = {
    {u"pg_authid", u"", false},
    {u"K", u"length(Tel) >= 2 AND Tel < '5' OR Tel = 'a' || (1 + 7 % 4 * 3 - 6 / 3)", true, u"a8", u"9"},
    {u"K", u"length(\"Tel\") <= 5 AND \"Tel\" NOT LIKE '%x%' OR \"Tel\" IS NULL", true, u"12345", u"12X"},
    {u"K", u"tel IN ('1', E'2') AND -abs(2) < 3", false},
    {u"K", u"\"Tel\" IN ('1', '2''\\') AND -abs(2) < 3 AND substr(Tel, 1, 1) BETWEEN '0' AND '9'", true, u"2'\\", u"3"},
    {u"K", u"length(\"Tel\") <= 5 $$), x int default 1, y text generated always as (\"Tel\") stored, check ($$", false},
    {u"K", u"\"Tel\" = '\\'' OR 1 = 1) , z text CHECK ('1' = '1'", false},
    {u"K", u"length(\"ID\") < 3", false},
    {u"K", u"coalesce(nullif(Tel, ''), 'x') <> 'y' AND [Tel] IS `Tel` AND NOT Tel > '5' AND Tel NOT IN ('9') AND Tel NOT BETWEEN '6' AND '7'", true, u"", u"y"},
    {u"K", u"pg_read_file('/etc/passwd') IS NULL", false},
    {u"K", u"length(Tel) / (length(Tel) - 1) IS NOT 1 AND 5 % (length(Tel) - 1) IS NOT 1", true, u"a", u"abc"},
    {u"K", u"substr(Tel, -1) BETWEEN '0' AND '9' AND substr(Tel, -3, 2) = '12' AND substr(Tel, -9, 6) = 'x'", true, u"x123", u"x12a"},
    {u"K", u"substr(Tel, 4, -2) = 'bc' AND substr(Tel, -1, -9) = 'abc'", true, u"abcd", u"xbcd"},
    {u"K", u"upper(Tel) = Tel AND lower('A') || Tel LIKE 'aä%' AND Tel > 'Z'", true, u"ä1", u"Ä1"},
    {u"K", u"Tel NOT LIKE '%\\_%' AND Tel NOT LIKE '%\\'", true, u"a_b", u"a\\x"},
};
// clang-format on

// A table the server keeps for itself is refused; a condition reaches the server only as what it
// parses to, so nothing in it adds a column.
TEST_F(PgBackendTest, SchemasTheServerCouldMisreadAreRefused) {
    for (const SchemaCase& c : kSchemas) {
        SCOPED_TRACE(QString::fromUtf16(c.condition).toStdString());
        TableSchema t = tableOf(QString::fromUtf16(c.table), {});
        t.fields << FieldSchema{u"ID"_s, FieldType::Integer, {}}
                 << textField(u"Tel"_s, QString::fromUtf16(c.condition));
        const QString admin = TestDatabases::superuserUri(uriDatabaseName(fx.createBare(u"s"_s)));
        const auto create = [&] {
            createPgDatabase(admin, schemaOf({t}));
        };
        if (!c.created) {
            expectServerError(create, VdbCode::SchemaInvalid);
            continue;
        }
        create();
        PgConnection db(admin, {}, {});
        EXPECT_EQ(db.exec(u"SELECT count(*) FROM information_schema.columns WHERE "
                          "table_schema = 'telnormer' AND table_name = 'K'"_s)
                      .integer(0, 0),
                  3);
        // The condition means on the server what it says.
        const QString insert = u"INSERT INTO telnormer.\"K\" (\"Tel\") VALUES ($1)"_s;
        EXPECT_EQ(PQresultStatus(db.execRaw(insert, {QString::fromUtf16(c.met)}).handle()),
                  PGRES_COMMAND_OK);
        EXPECT_EQ(sqlState(db.execRaw(insert, {QString::fromUtf16(c.broken)})), u"23514"_s);
    }
}

// A lost connection is one error, whatever was asked when it went (a run ends on it); a byte the
// database's encoding has no character for costs only its own value.
TEST_F(PgBackendTest, LostConnectionsAndForeignBytes) {
    const std::pair<bool, std::function<void(Database&)>> calls[] = {
        {false,
         [](Database& d) {
             d.GetTransaction(0)->Begin(0), d.Tables()->Item(u"T"_s)->RecordCount();
         }},
        {true,
         [](Database& d) {
             d.GetTransaction(0)->Commit();
         }},
        {true,
         [](Database& d) {
             d.GetTransaction(0)->Rollback();
         }},
        {true,
         [](Database& d) {
             d.Tables()->Item(u"T"_s)->MoveFirst(0), d.Tables()->Item(u"T"_s)->Eof();
         }},
    };
    for (const auto& [begun, call] : calls) {
        const DatabasePtr db = fx.open(uri);
        // BEGIN travels with the transaction's first statement.
        if (begun)
            db->GetTransaction(0)->Begin(0), db->Tables()->Item(u"T"_s)->RecordCount();
        TestDatabases::superuserExec(
            u"postgres"_s, u"SELECT pg_terminate_backend(pid) FROM "
                           "pg_stat_activity WHERE datname = '%1'"_s.arg(uriDatabaseName(uri)));
        expectServerError([&] { call(*db); }, PgCode::ConnectionLost);
        expectServerError([&] { db->GetTransaction(0)->Commit(); }, PgCode::ConnectionLost);
    }
    const QString win = u"win_%1"_s.arg(QCoreApplication::applicationPid());
    TestDatabases::superuserExec(u"postgres"_s, u"CREATE DATABASE %1 ENCODING 'WIN1252' LC_COLLATE "
                                                "'C' LC_CTYPE 'C' TEMPLATE template0"_s.arg(win));
    createPgDatabase(TestDatabases::superuserUri(win), schemaOf({tableOf(u"T"_s, {u"Wert"_s})}));
    TestDatabases::superuserExec(win, u"INSERT INTO telnormer.\"T\" (\"Wert\") VALUES ('030 1'), "
                                      "(E'030 2\\x81'), ('030 3')"_s);
    // An import that the server refuses for a character names the CSV line, not the row.
    QTemporaryDir folder;
    writeFile(folder.filePath(u"in.csv"_s), "Wert\n030 4\n\"x\ny\"\n\xe2\x98\x8e 5\n");
    QString none, out, err;
    QTextStream in(&none), outStream(&out), errStream(&err);
    qputenv("PGPASSWORD", "postgres");
    EXPECT_EQ(
        runVdbTool({u"import"_s,
                    u"postgresql://postgres@/%1?host=%2"_s.arg(win, TestDatabases::clusterFolder()),
                    u"T"_s, folder.filePath(u"in.csv"_s)},
                   in, outStream, errStream),
        1);
    qunsetenv("PGPASSWORD");
    errStream.flush();
    EXPECT_TRUE(err.contains(u"line 5: "_s) && !err.contains(u"row "_s)) << err.toStdString();
    const DatabasePtr db =
        fx.open(u"postgresql:///%1?host=%2"_s.arg(win, TestDatabases::clusterFolder()));
    db->GetTransaction(0)->Begin(0);
    const TablePtr t = db->Tables()->Item(u"T"_s);
    t->MoveFirst(0);
    t->Skip(1, 0);
    EXPECT_EQ(t->Fields()->Item(0)->Value(), QVariant(QByteArray("030 2\x81")));
    expectServerError([&] { t->Fields()->Item(0)->SetValue(u"+49 30 2"_s); },
                      VdbCode::TypeMismatch);
    t->Skip(1, 0);
    t->Fields()->Item(0)->SetValue(u"☎ 3"_s);
    expectServerError([&] { t->Update(0); }, VdbCode::TypeMismatch);
    t->Fields()->Item(0)->SetValue(u"+49 30 3"_s);
    t->Update(0);
    db->GetTransaction(0)->Commit();
    t->MoveFirst(0);
    t->Skip(2, 0);
    EXPECT_EQ(t->Fields()->Item(0)->Value(), QVariant(u"+49 30 3"_s));
}

// A lost commit is asked after: the answer counts only from the same cluster, for an id the
// server gave; one still open (its session waits for a client that is gone) is ended.
TEST_F(PgBackendTest, ALostCommitIsAskedAfterOnTheSameClusterOnly) {
    PgConnection db(TestDatabases::superuserUri(uriDatabaseName(uri)), {}, {});
    PgConnection open(TestDatabases::superuserUri(uriDatabaseName(uri)), {}, {});
    QByteArray ids[3]; // committed, rolled back, open
    int i = 0;
    for (const QString& end : {u"COMMIT"_s, u"ROLLBACK"_s, QString()}) {
        PgConnection& c = end.isEmpty() ? open : db;
        c.exec(u"BEGIN"_s);
        ids[i++] = c.exec(u"SELECT pg_current_xact_id()"_s).text(0, 0).toLatin1();
        c.exec(end.isEmpty() ? u"SELECT 1"_s : end);
    }
    const QByteArray server =
        db.exec(u"SELECT system_identifier FROM pg_control_system()"_s).text(0, 0).toLatin1();
    const std::pair<CommitWitness, CommitOutcome> cases[] = {
        {{ids[2], server, PQbackendPID(open.handle())}, CommitOutcome::NotCommitted},
        {{ids[0], server}, CommitOutcome::Committed},
        {{ids[1], server}, CommitOutcome::NotCommitted},
        {{{}, server}, CommitOutcome::NotCommitted}, // the transaction wrote nothing
        {{ids[0], server + '1'}, CommitOutcome::Unknown},
        {{"99999999999", server}, CommitOutcome::Unknown},
        {{ids[0] + "::text", server}, CommitOutcome::Unknown},
    };
    for (const auto& [witness, outcome] : cases)
        EXPECT_EQ(askCommitOutcome(db.handle(), witness), outcome) << witness.xid.constData();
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
    TestDatabases::superuserExec(uriDatabaseName(uri),
                                 u"ALTER TABLE telnormer.\"T\" ADD x int CHECK "
                                 "(x IS NOT NULL) DEFAULT 1"_s);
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
    // The preview's check refuses as the write does, in the same words, and ends nothing.
    auto* check = dynamic_cast<UpdateCheck*>(t.get());
    EXPECT_EQ(expectServerError([&] { check->CheckUpdate(0); }, VdbCode::ConditionViolated),
              expectServerError([&] { t->Update(0); }, VdbCode::ConditionViolated));
    t->Fields()->Item(u"Tel"_s)->SetValue(u"12345"_s);
    t->Fields()->Item(0)->SetValue(u"meine"_s);
    check->CheckUpdate(0);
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
    // A lower-case role typed into the box, which writes capitals.
    TestDatabases::superuserExec(u"postgres"_s, u"DROP ROLE \"%1\""_s.arg(twin()));
    whenModal([&](QWidget*) {
        LoginControls controls(&login.dialog());
        controls.cboUserName->clearEditText();
        QTest::keyClicks(controls.cboUserName->lineEdit(), role);
        EXPECT_EQ(controls.cboUserName->currentText(), role.toUpper());
        controls.txtPassword->setText(u"plain"_s);
        controls.cmdOK->click();
    });
    const QString typed = uri.replace(u"postgresql:///"_s, u"postgresql://ADMIN:geheim@/"_s);
    const DatabasePtr db = login.OpenDB(typed, u"admin"_s);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->FileName(), uriWithoutPassword(typed));
    EXPECT_EQ(db->Logon()->CurrentUser()->Name(), role);
}

} // namespace
