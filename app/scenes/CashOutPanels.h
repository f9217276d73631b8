#pragma once
// The cash-out part of the game scene: the "CASH OUT" button beside the shop button, the page
// that chooses PayPal or Paytm, each method's panel (full name, account, amount, redeem) with
// its success and failure pages, and the country look-up. Built after the coin economy's
// panels (whose coin label the pages mirror); tests build it into a scene of their own.
//
// The button sits on a canvas below the economy's pages (they cover it while open); the pages
// sit on a canvas above everything else of the scene, so nothing of the game shows through.

namespace Engine {
class GameObject;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine
class IpAddressLocater;
class PaypalRedeemCurrencyScript;
class PaytmRedeemCurrencyScript;

namespace App {

struct CashOutParts {
  Engine::UI::Button* openButton = nullptr;   // "Cash Out Button"
  Engine::GameObject* chooser = nullptr;      // "Cash Out Page"
  PaypalRedeemCurrencyScript* paypal = nullptr;
  PaytmRedeemCurrencyScript* paytm = nullptr;
  IpAddressLocater* locater = nullptr;
};

// `balance`: the label the coin balance is delivered to (null: the pages show their own pill).
CashOutParts BuildCashOutPanels(const Engine::UI::Text* balance);

}  // namespace App
