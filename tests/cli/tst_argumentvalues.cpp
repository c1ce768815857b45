// The values the programs' command lines share, at their edges: what each rule takes and what it refuses.
#include "cli/ArgumentValues.h"

#include <QtTest>

#include <string>

class TestArgumentValues : public QObject
{
    Q_OBJECT

private slots:
    void port_data();
    void port();
    void ipv4Address_data();
    void ipv4Address();
    void hostPortList_data();
    void hostPortList();
    void surfaceSize_data();
    void surfaceSize();
};

// The rows accept decimal 1 to 65535 in at most five characters, leading zeros included, so
// "03333" reads as 3333 while "003333" is refused. Signs, spaces, trailing text, zero and 65536
// are all refused.
void TestArgumentValues::port_data()
{
    QTest::addColumn<QString>("text");
    // Zero can serve as the refusal mark because zero is itself a refused port.
    QTest::addColumn<int>("expected"); // 0: refused
    QTest::addRow("lowest") << "1" << 1;
    QTest::addRow("highest") << "65535" << 65535;
    QTest::addRow("leading zero") << "03333" << 3333;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("one over") << "65536" << 0;
    QTest::addRow("six digits") << "003333" << 0;
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("sign") << "+3333" << 0;
    QTest::addRow("space") << " 3333" << 0;
    QTest::addRow("trailing text") << "3333x" << 0;
    QTest::addRow("negative") << "-1" << 0;
}

void TestArgumentValues::port()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto port = ArgumentValues::port(text.toStdString());
    QCOMPARE(port.has_value(), expected != 0);
    // The cast gives QCOMPARE two operands of the same type, whatever integer type port() returns.
    if (port)
        QCOMPARE(int(*port), expected);
}

void TestArgumentValues::ipv4Address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<quint32>("expected");
    QTest::addRow("loopback") << "127.0.0.1" << true << quint32(0x7f000001);
    QTest::addRow("broadcast") << "255.255.255.255" << true << quint32(0xffffffff);
    QTest::addRow("any") << "0.0.0.0" << true << quint32(0);
    QTest::addRow("part over 255") << "256.0.0.1" << false << quint32(0);
    QTest::addRow("leading zero") << "10.0.0.01" << false << quint32(0);
    QTest::addRow("short form") << "127.1" << false << quint32(0);
    QTest::addRow("three parts") << "1.2.3" << false << quint32(0);
    QTest::addRow("five parts") << "1.2.3.4.5" << false << quint32(0);
    QTest::addRow("empty part") << "1..3.4" << false << quint32(0);
    QTest::addRow("trailing dot") << "1.2.3.4." << false << quint32(0);
    QTest::addRow("letters") << "a.b.c.d" << false << quint32(0);
    QTest::addRow("four digits") << "1.2.3.0004" << false << quint32(0);
    QTest::addRow("empty") << "" << false << quint32(0);
}

void TestArgumentValues::ipv4Address()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(quint32, expected);
    const auto address = ArgumentValues::ipv4Address(text.toStdString());
    QCOMPARE(address.has_value(), taken);
    if (address)
        QCOMPARE(quint32(*address), expected);
}

// Items are split on commas, and each one must be HOST:PORT. On failure the first bad item and its
// reason text are compared exactly. After a trailing comma the bad item is the empty string.
void TestArgumentValues::hostPortList_data()
{
    QTest::addColumn<QString>("list");
    // Because items starts empty and the list is still compared when ok is false, a refused list
    // must leave items empty.
    QTest::addColumn<QStringList>("hosts");  // host:port of each item as read; empty when refused
    QTest::addColumn<QString>("badItem");
    QTest::addColumn<QString>("reason");
    QTest::addRow("one") << "127.0.0.1:3334" << QStringList{"127.0.0.1|3334"} << "" << "";
    QTest::addRow("names and addresses")
        << "localhost:3334,10.0.0.30:3333" << QStringList{"localhost|3334", "10.0.0.30|3333"} << "" << "";
    QTest::addRow("no port") << "localhost:3334,10.0.0.30" << QStringList() << "10.0.0.30" << "HOST:PORT";
    QTest::addRow("no host") << ":3334" << QStringList() << ":3334" << "HOST:PORT";
    QTest::addRow("empty item") << "localhost:3334," << QStringList() << "" << "HOST:PORT";
    QTest::addRow("IPv6") << "::1:3334" << QStringList() << "::1:3334" << "an IPv4 address or a host name";
    QTest::addRow("bad port") << "localhost:70000" << QStringList() << "localhost:70000" << "port 1 to 65535";
}

void TestArgumentValues::hostPortList()
{
    QFETCH(QString, list);
    QFETCH(QStringList, hosts);
    QFETCH(QString, badItem);
    QFETCH(QString, reason);
    std::vector<ArgumentValues::HostPort> items;
    std::string bad;
    std::string why;
    const bool ok = ArgumentValues::hostPortList(list.toStdString(), items, bad, why);
    QCOMPARE(ok, !hosts.isEmpty());
    QCOMPARE(QString::fromStdString(bad), badItem);
    QCOMPARE(QString::fromStdString(why), reason);
    // Joining each item as host|port lets one QCOMPARE check every host, port and their order.
    QStringList read;
    for (const ArgumentValues::HostPort &item : items)
        read.append(QString::fromStdString(item.host) + '|' + QString::number(item.port));
    QCOMPARE(read, hosts);
}

// The rows take WIDTHxHEIGHT in millimetres, with x or X, and any fraction needs digits on both
// sides of the point. Each side must be above zero and at most 1000000 mm, which is one kilometre.
// Exponents, commas, signs and a third side are refused.
void TestArgumentValues::surfaceSize_data()
{
    QTest::addColumn<QString>("text");
    // A zero width marks a refused row; this works because a zero side is itself refused.
    QTest::addColumn<double>("width"); // 0: refused
    QTest::addColumn<double>("height");
    QTest::addRow("whole") << "1000x600" << 1000.0 << 600.0;
    QTest::addRow("fractions, capital X") << "527.04X296.46" << 527.04 << 296.46;
    QTest::addRow("a kilometre") << "1000000x1" << 1e6 << 1.0;
    QTest::addRow("over a kilometre") << "1000000.5x1" << 0.0 << 0.0;
    QTest::addRow("zero") << "0x600" << 0.0 << 0.0;
    QTest::addRow("no height") << "1000x" << 0.0 << 0.0;
    QTest::addRow("bare point") << "1000.x600" << 0.0 << 0.0;
    QTest::addRow("leading point") << ".5x600" << 0.0 << 0.0;
    QTest::addRow("comma") << "1000,5x600" << 0.0 << 0.0;
    QTest::addRow("exponent") << "1e3x600" << 0.0 << 0.0;
    QTest::addRow("three sides") << "10x20x30" << 0.0 << 0.0;
    QTest::addRow("negative") << "-10x20" << 0.0 << 0.0;
}

void TestArgumentValues::surfaceSize()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(double, height);
    const auto size = ArgumentValues::surfaceSize(text.toStdString());
    QCOMPARE(size.has_value(), width != 0.0);
    if (size) {
        // QCOMPARE on doubles compares fuzzily, so 527.04 read from text matches the literal.
        QCOMPARE(size->widthMm, width);
        QCOMPARE(size->heightMm, height);
    }
}

QTEST_MAIN(TestArgumentValues)
#include "tst_argumentvalues.moc"
