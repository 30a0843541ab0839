// Base of every exception the program raises, and the assertion raised for configuration faults.
#pragma once
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) { }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A fault of configuration: names the source unit and line like the original assertion did.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const QString& text, const char* unit, int line)
        : Exception(QStringLiteral("%1 (%2, line %3)").arg(text, QString::fromUtf8(unit)).arg(line)),
          FText(text), FUnit(QString::fromUtf8(unit)), FLine(line) { }
    const QString& Text() const { return FText; }
    const QString& Unit() const { return FUnit; }
    int Line() const { return FLine; }

private:
    QString FText;
    QString FUnit;
    int FLine;
};

#define QS_ASSERT_FAIL(text) throw EAssertionFailed((text), __FILE__, __LINE__)
