#pragma once
// The toolkit plugin that loads ProgramDriver into the program under test.

#include <QGenericPlugin>

class ProgramDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ProgramDriverPlugin.json")
public:
    QObject* create(const QString& key, const QString& parameters) override;
};
