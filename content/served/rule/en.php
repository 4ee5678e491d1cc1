<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>Bonbon Terms of Use</title>
<style>
body{margin:0;font-family:sans-serif;background:#fff4e6;color:#6e3428}
h1{margin:0;padding:18px;background:#f06e96;color:#fff;font-size:24px;text-align:center}
section{margin:14px;padding:14px 16px;background:#fffcf0;border:3px solid #f6a8c0;border-radius:16px}
h2{margin:0 0 6px;font-size:18px;color:#d04878}p{margin:0;line-height:1.55}
</style></head>
<body>
<h1>Bonbon Terms of Use</h1>
<section><h2>1. The game</h2><p>Bonbon is a puzzle game you may play free of charge. Some items and coins can be bought in the game; everything else is free.</p></section>
<section><h2>2. Your account</h2><p>Your progress is kept on this device, and your coins and purchases on your account on our server. Keep your device's data safe: a removed game cannot bring back its progress unless you moved it with a takeover code.</p></section>
<section><h2>3. Purchases</h2><p>Coins are bought through your store account. Bought coins are yours to spend in the game; they cannot be exchanged for money, and a purchase is refunded only where the law or the store's own rules say so.</p></section>
<section><h2>4. Fair play</h2><p>Do not change the game, its data or its traffic to gain coins, items or scores. Scores that the server cannot confirm are not listed, and accounts that cheat may be closed.</p></section>
<section><h2>5. Your data</h2><p>We keep what the game needs to run: your user ID, progress, scores, coin balance and purchases. Analytics reports tell us how the game is played; they carry no name. Facebook friends are shown only when you sign in with Facebook.</p></section>
<section><h2>6. Changes</h2><p>We may change these terms; the game shows the new terms before you play on.</p></section>
</body>
</html>
