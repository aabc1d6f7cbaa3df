#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace core {

// The process-wide service registry: type-keyed singletons, registered eagerly (an instance)
// or lazily (a factory called once, on the first lookup). A registered service lives until
// the process ends; the registry never frees what it holds.
class ServiceRegistry
{
public:
    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    // Takes ownership of `instance` for the rest of the process. A second registration of
    // the same type throws: the start-up sequence guards each step with isRegistered().
    template <typename T>
    void registerSingleton(T *instance)
    {
        insert(std::type_index(typeid(T)), Entry{instance, {}});
    }

    template <typename T>
    void registerLazySingleton(std::function<T *()> factory)
    {
        insert(std::type_index(typeid(T)), Entry{nullptr, [factory]() -> void * { return factory(); }});
    }

    // Throws std::logic_error when the type is not registered.
    template <typename T>
    T &get()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            throw std::logic_error(std::string("Service not registered: ") + typeid(T).name());
        Entry &entry = it->second;
        if (!entry.instance) {
            // Keep the factory until it has produced: a factory that throws may be retried.
            entry.instance = entry.factory();
            entry.factory = nullptr;
        }
        return *static_cast<T *>(entry.instance);
    }

    template <typename T>
    T &operator()()
    {
        return get<T>();
    }

    // Tests only: forget every registration. The instances are deliberately leaked, as they
    // would be at process end, because coroutines may still hold them.
    void resetForTests() { m_entries.clear(); }

private:
    struct Entry
    {
        void *instance = nullptr;
        std::function<void *()> factory;
    };

    void insert(std::type_index key, Entry entry)
    {
        if (m_entries.count(key))
            throw std::logic_error(std::string("Service registered twice: ") + key.name());
        m_entries.emplace(key, std::move(entry));
    }

    std::unordered_map<std::type_index, Entry> m_entries;
};

// The one registry of the process.
extern ServiceRegistry di;

} // namespace core
