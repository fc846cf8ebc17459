#include "presentation/online_panels.hpp"

namespace presentation {

std::string OnlinePanels::network_message() const {
  if (!net) return "";
  const std::string e = net->error();
  if (e.empty()) return "";
  if (e == "network") return t("No connection", "אין חיבור");
  return t("Something went wrong", "משהו השתבש");
}

void OnlinePanels::online_status() {
  std::string m = network_message();
  if (!m.empty()) banner(m, mid, 37, 575, CORAL, 22);
}

}  // namespace presentation
