#pragma once

#include <QStringList>

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace veltvpn {

// The native services, registered by the host (and a few by the library itself) and read by the library.
// One service per interface type.
class PlatformRegistry {
public:
    template <class Service>
    void registerService(const QString& name, std::shared_ptr<Service> service) {
        _services[std::type_index(typeid(Service))] = std::static_pointer_cast<void>(std::move(service));
        _order.append(name);
    }

    // The service, or null when nobody registered one.
    template <class Service>
    std::shared_ptr<Service> find() const {
        auto it = _services.find(std::type_index(typeid(Service)));
        if (it == _services.end()) return nullptr;
        return std::static_pointer_cast<Service>(it->second);
    }

    template <class Service>
    bool has() const {
        return _services.contains(std::type_index(typeid(Service)));
    }

    // Registration names in the order they were registered.
    const QStringList& order() const { return _order; }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> _services;
    QStringList _order;
};

}  // namespace veltvpn
