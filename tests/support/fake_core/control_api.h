#pragma once

#include "core_config.h"
#include "core_log.h"
#include "traffic_api.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fakecore {

// The Clash-compatible control API of the core: proxies, selection, delay tests, traffic figures.
class ControlApi {
public:
    ControlApi(const CoreConfig& config, CoreLog& log);
    ~ControlApi();

    // Binds the configured address; a Refusal carries the core's FATAL text when that fails.
    void bind();
    // Serves on a thread of its own from now on.
    void serve();
    std::string address() const { return _address; }

private:
    struct History {
        std::chrono::system_clock::time_point time;
        int delay;
    };

    void route();
    // Answers a preflight (true) or adds the allowance to a request of an allowed origin.
    bool allowCrossOrigin(const httplib::Request& request, httplib::Response& response) const;
    bool authorised(const httplib::Request& request, httplib::Response& response) const;
    void getProxies(httplib::Response& response);
    void getProxy(const std::string& name, httplib::Response& response);
    void putProxy(const std::string& name, const std::string& body, httplib::Response& response);
    void getDelay(const std::string& name, const httplib::Request& request, httplib::Response& response);
    void getGroupDelay(const std::string& name, const httplib::Request& request, httplib::Response& response);
    void journal(const httplib::Request& request, const httplib::Response& response);

    // Callers hold _mutex.
    const Outbound* find(const std::string& tag) const;
    std::string now(const Outbound& group) const;
    std::string realTag(const std::string& tag) const;
    NodeDelay delayOf(const std::string& tag) const;
    void settleUrlTests();
    std::string proxyInfo(const Outbound& outbound) const;

    const CoreConfig& _config;
    CoreLog& _log;
    std::string _address;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    std::chrono::steady_clock::time_point _started;
    TrafficApi _traffic;

    mutable std::mutex _mutex;
    std::map<std::string, std::string> _selected;  // selector tag -> member
    std::map<std::string, std::string> _best;      // urltest tag -> member, once its first round is over
    std::map<std::string, History> _history;
    bool _urlTestsSettled = false;
    std::mutex _journalMutex;
};

}  // namespace fakecore
