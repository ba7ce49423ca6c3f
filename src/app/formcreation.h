#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The data module and the windows, each created into its one global instance, in the fixed order
// the program relies on: the main window first (its creation handler runs before the settings
// window and the data module exist), then the settings window, then the data module, then every
// other window. A window not built yet has no create function and is skipped.
struct FormCreation
{
    const char *name;
    std::function<void()> create;
    std::function<void()> destroy;
};

// The full creation order.
const std::vector<FormCreation> &FormCreationOrder();

// Creates every object of the creation order and destroys them in reverse order when it goes out
// of scope. Used by the program entry and by tests alike. When a creation fails, what was created
// so far is destroyed again and the error is passed on.
class ApplicationForms
{
public:
    // afterEach, when given, is called with each name right after that object was created.
    explicit ApplicationForms(const std::function<void(const QString &)> &afterEach = {});
    ~ApplicationForms();
    ApplicationForms(const ApplicationForms &) = delete;
    ApplicationForms &operator=(const ApplicationForms &) = delete;

    // Names of the created objects, in creation order.
    QStringList created() const;

private:
    void destroyAll();

    std::vector<const FormCreation *> m_created;
};
