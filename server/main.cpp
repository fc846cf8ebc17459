// vantrel-server: accounts, documents and the match server in one process over one SQLite
// file (the default), or accounts and documents only (--no-match), or a match server
// against another document service (--match-only --documents URL).
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "server/auth.hpp"
#include "server/documents.hpp"
#include "server/http.hpp"
#include "server/match.hpp"
#include "server/rest_docs.hpp"

namespace {

// Goes to stdout with status 0 for --help, and to stderr with status 2 for arguments that are
// wrong or do not fit together.
const char* USAGE = R"(usage: vantrel-server --data DIR [options]
  --data DIR           data folder (database, signing key, admin credential); made if missing
  --port P             TCP port (default 8095; 0 picks a free one)
  --listen ADDR        address to listen on (default 127.0.0.1, loopback only)
  --cert FILE --key FILE   serve HTTPS with this certificate and private key
  --project ID         Firebase project id (default demo-vantrel)
  --api-key KEY        the Web API key clients must send as key= (default vantrel-local-key)
  --token-seconds N    ID token lifetime (default 3600)
  --rate N             requests per second per user before 429 (default 20, burst 3x)
  --threads N          HTTP worker threads (default 256; a kept-alive connection holds one)
  --verbose            one log line per request (never a token)
  --no-match           serve accounts and documents only
  --match-only         run only a match server, against --documents URL
  --documents URL      the document service of --match-only (http://host:port)
  --token-command CMD  prints the bearer credential for --documents (run again every 45 min)
  --setup-seconds N    time to choose the face-up cards (default 60)
  --turn-seconds N     time for one turn (default 30)
  --window-ms N        length of a jump-in window (default: the match's own, 1500 ms)
  --workers N          requests the match server works out side by side (default 32)
  --keep-alive N       seconds an idle connection is kept open (default 0: one request each)
)";

// Lets the signal handler, which takes no context, reach the server object. It is set just before
// the listening loop and cleared after it, so the handler does not touch a server that is being
// destroyed.
std::atomic<httplib::Server*> running{nullptr};

// Stopping makes listen_after_bind return in main, and the orderly shutdown happens there, outside
// the handler.
void on_signal(int) {
  if (auto* s = running.load()) s->stop();
}

// Accepts a decimal number only if it fills the whole string: "12" passes, "" and "12x" fail and
// leave out unchanged. A value too large for long is clamped by strtol and then falls to the
// caller's range check.
bool number(const char* s, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, listen = "127.0.0.1", cert, key, project = "demo-vantrel",
                    api_key = "vantrel-local-key", documents_url, token_command;
  // window_ms 0 means the option was not given; the option itself accepts only 1 and above.
  long port = 8095, token_seconds = 3600, rate = 20, threads = 256, setup_s = 60, turn_s = 30,
       window_ms = 0, workers = 32, keep_alive = 0;
  bool verbose = false, no_match = false, match_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it; fails when the option is
    // the last argument.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    // The range is inclusive at both ends. out may already hold a number outside it when this
    // fails, which does not matter because main then exits.
    auto count = [&](long* out, long lo, long hi) {
      return i + 1 < argc && number(argv[++i], out) && *out >= lo && *out <= hi;
    };
    bool ok = true;
    if (a == "--data")
      ok = value(&data);
    else if (a == "--port")
      ok = count(&port, 0, 65535);
    else if (a == "--listen")
      ok = value(&listen);
    else if (a == "--cert")
      ok = value(&cert);
    else if (a == "--key")
      ok = value(&key);
    else if (a == "--project")
      ok = value(&project) && server::valid_segment(project);
    else if (a == "--api-key")
      ok = value(&api_key) && !api_key.empty();
    else if (a == "--token-seconds")
      ok = count(&token_seconds, 1, 86400);
    else if (a == "--rate")
      ok = count(&rate, 1, 1000000);
    else if (a == "--threads")
      ok = count(&threads, 1, 8192);
    else if (a == "--setup-seconds")
      ok = count(&setup_s, 1, 86400);
    else if (a == "--turn-seconds")
      ok = count(&turn_s, 1, 86400);
    else if (a == "--window-ms")
      ok = count(&window_ms, 1, 600000);
    else if (a == "--keep-alive")
      ok = count(&keep_alive, 0, 600);
    else if (a == "--workers")
      ok = count(&workers, 1, 1024);
    else if (a == "--verbose")
      verbose = true;
    else if (a == "--no-match")
      no_match = true;
    else if (a == "--match-only")
      match_only = true;
    else if (a == "--documents")
      ok = value(&documents_url);
    else if (a == "--token-command")
      ok = value(&token_command);
    else if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "vantrel-server: bad argument %s\n%s", a.c_str(), USAGE);
      return 2;
    }
  }
  // A certificate and its key come together or not at all. --match-only needs a document service
  // but no data folder; the other modes need the folder.
  if ((cert.empty()) != (key.empty()) || (no_match && match_only) ||
      (match_only && documents_url.empty()) || (!match_only && data.empty())) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // The database holds account records: nothing the server makes is for other users.
  ::umask(077);
  // Writing to a connection the peer has closed raises SIGPIPE, which would end the whole process;
  // ignored, the write just returns an error.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);

  server::MatchOptions mopt;
  mopt.project = project;
  // Options are in seconds, the match server's times in milliseconds: 30 becomes 30000.
  mopt.setup_ms = setup_s * 1000;
  mopt.turn_ms = turn_s * 1000;
  mopt.window_ms = window_ms;
  mopt.workers = static_cast<int>(workers);

  // This mode opens no database and no listening port; it runs the match loop on the main thread
  // until a signal sets the flag.
  if (match_only) {
    auto docs = server::make_rest_docs(documents_url, project, token_command);
    if (!docs) {
      std::fprintf(stderr, "vantrel-server: cannot use %s\n", documents_url.c_str());
      return 1;
    }
    server::MatchServer m(*docs, mopt);
    std::atomic<bool> stop{false};
    // A signal handler must be a lambda without captures, so it reaches the local flag through a
    // static pointer. These handlers replace on_signal, which has no HTTP server to stop here.
    static std::atomic<bool>* stop_flag = &stop;
    signal(SIGINT, [](int) { stop_flag->store(true); });
    signal(SIGTERM, [](int) { stop_flag->store(true); });
    std::printf("matching against %s\n", documents_url.c_str());
    std::fflush(stdout);
    m.run(stop);
    return 0;
  }

  ::mkdir(data.c_str(), 0700);
  std::string why;
  auto store = server::Store::open(data + "/vantrel.db", &why);
  if (!store) {
    std::fprintf(stderr, "vantrel-server: %s\n", why.c_str());
    return 1;
  }
  std::string signing, admin;
  // Both secrets are needed before anything is served: one goes to Auth, the other becomes the
  // admin token of the service.
  if (!server::load_secret(data + "/signing-key", &signing, &why) ||
      !server::load_secret(data + "/admin-token", &admin, &why)) {
    std::fprintf(stderr, "vantrel-server: %s\n", why.c_str());
    return 1;
  }
  // Order of declaration matters from here on: service keeps references to auth and documents, and
  // locals are destroyed in reverse, so what is referred to outlives its user.
  server::Auth auth(*store, project, signing, token_seconds);
  server::Documents documents(*store, project);
  server::ServiceOptions sopt;
  sopt.api_key = api_key;
  sopt.admin_token = admin;
  sopt.verbose = verbose;
  sopt.rate = static_cast<double>(rate);
  // The default rate of 20 gives a burst of 60.
  sopt.burst = static_cast<double>(rate) * 3;
  server::Service service(auth, documents, sopt);

  std::unique_ptr<httplib::Server> http;
  if (!cert.empty())
    http = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  else
    http = std::make_unique<httplib::Server>();
  if (!http->is_valid()) {
    std::fprintf(stderr, "vantrel-server: cannot use the certificate or key\n");
    return 1;
  }
  std::size_t pool = static_cast<std::size_t>(threads);
  http->new_task_queue = [pool] { return new httplib::ThreadPool(pool); };
  // Headers and body go out in separate writes; Nagle would hold the second one back.
  http->set_tcp_nodelay(true);
  // With keep-alive off, a limit of one request closes the connection after its answer and frees
  // its thread. With --keep-alive 30, a connection may carry 1000 requests and sit idle for 30 s.
  http->set_keep_alive_max_count(keep_alive > 0 ? 1000 : 1);
  http->set_keep_alive_timeout(keep_alive > 0 ? keep_alive : 1);
  service.install(*http);
  // cpp-httplib listens with a backlog of 5, which drops connections when hundreds of
  // players connect at once; the socket is taken here and listened on again with a deep one.
  static std::atomic<int> listen_fd{-1};
  // Must be set before the bind below, which creates the socket and calls this. SO_REUSEADDR lets
  // a restarted server take its port again while old connections linger.
  http->set_socket_options([](int fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_fd = fd;
  });
  // For port 0 the result is the port the system chose, otherwise the port asked for; a negative
  // value means the bind failed.
  int bound = port == 0 ? http->bind_to_any_port(listen.c_str())
                        : (http->bind_to_port(listen.c_str(), static_cast<int>(port))
                               ? static_cast<int>(port)
                               : -1);
  // Calling listen again on a listening socket only changes its backlog; the kernel may cap the
  // number.
  if (bound >= 0 && listen_fd >= 0) ::listen(listen_fd, 4096);
  if (bound < 0) {
    std::fprintf(stderr, "vantrel-server: cannot listen on %s:%ld\n", listen.c_str(), port);
    return 1;
  }

  std::unique_ptr<server::LocalDocs> local;
  std::unique_ptr<server::MatchServer> matcher;
  std::atomic<bool> stop_match{false};
  std::thread match_thread;
  // Started only once the port is bound: the error returns above would otherwise destroy a
  // joinable thread, which ends the process. The thread uses main's locals by reference, so it is
  // joined before main returns.
  if (!no_match) {
    local = std::make_unique<server::LocalDocs>(*store, documents);
    matcher = std::make_unique<server::MatchServer>(*local, mopt);
    match_thread = std::thread([&] { matcher->run(stop_match); });
  }

  std::printf("listening on %s://%s:%d\n", cert.empty() ? "http" : "https", listen.c_str(), bound);
  // Stdout to a pipe is buffered in full, so without the flush a parent waiting for this line, as
  // vantrel-load does to learn the port, would not see it.
  std::fflush(stdout);
  running = http.get();
  http->listen_after_bind();
  running = nullptr;
  // The flag is set before the wake, so that a match loop roused by it finds the order to stop;
  // only then is the thread joined.
  stop_match = true;
  if (local) local->wake();
  if (match_thread.joinable()) match_thread.join();
  return 0;
}
