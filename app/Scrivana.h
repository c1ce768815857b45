#pragma once

#include <QWidget>

#include <memory>

struct MainWindowForm;

// The program's single window: a grid whose only cell holds the paint canvas.
class Scrivana : public QWidget
{
    Q_OBJECT

public:
    explicit Scrivana(QWidget *parent = nullptr);
    ~Scrivana() override;

private:
    std::unique_ptr<MainWindowForm> m_form;
};
