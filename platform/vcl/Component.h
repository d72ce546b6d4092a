#pragma once
// TComponent: owner-based lifetime (the owner frees what it owns), a Name and
// an integer Tag. On QObject so that published properties can be listed and
// set by name, as a stored form does.
#include <string>

#include <QMetaType>
#include <QObject>

#include "platform/rtl/SysUtils.h"

// Published text properties are 8-bit AnsiString (std::string); QVariant
// carries them under this name.
Q_DECLARE_METATYPE(std::string)

namespace vcl {

class TComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::string Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TComponent(TComponent* owner = nullptr) : QObject(owner) {}
    // QObject parenting does the freeing; destruction detaches from the owner.
    ~TComponent() override = default;

    TComponent* Owner() const { return qobject_cast<TComponent*>(parent()); }
    rtl::AnsiString Name() const { return objectName().toStdString(); }
    void SetName(const rtl::AnsiString& n) { setObjectName(QString::fromStdString(n)); }
    int Tag() const { return tag_; }
    void SetTag(int v) { tag_ = v; }

private:
    int tag_ = 0;
};

}  // namespace vcl
