// The page around the game (emscripten's --pre-js): the saved games' folder in the
// browser's storage, shared with the other tabs of the page, and the name of each
// tab's game in progress; the picture on the canvas scaled to the page, the on-screen
// keys and the keys the page keeps for itself, the text field shown while the game
// asks for text, the list of saved games to download or delete, the import of game
// files, the panel that says the program has ended, the words for a page opened as a
// file, and the service worker that keeps the page for playing offline. The game's own keyboard
// and picture come through screen/web/backend.cpp and screen/web/input.cpp.
(function () {
  'use strict';
  var Width = 640, Height = 480;
  var Folder = '/parties';
  var TemplateName = 'ZIRVAN2.IND';
  var $ = function (id) { return document.getElementById(id); };
  var screenCanvas = $('ecran');
  var screenContext = screenCanvas.getContext('2d', { alpha: false });
  var firstFrame = true;
  var ended = false;
  // The page as the browser read it, taken before anything changes it: on a visit that
  // no service worker saw, the copy the page keeps of itself (see keepPageOffline).
  var offline = 'serviceWorker' in navigator && /^https?:$/.test(location.protocol) && 'caches' in window;
  var keepOwnCopies = offline && !navigator.serviceWorker.controller && Module.zirvanelStart.scriptCopy !== null;
  var pageCopy = keepOwnCopies ? Module.zirvanelStart.pageCopy : null;
  var scriptCopy = keepOwnCopies ? Module.zirvanelStart.scriptCopy : null;
  Module.zirvanelStart.pageCopy = Module.zirvanelStart.scriptCopy = null;

  function say(text) { $('message').textContent = text; }

  // ---- Saved games: the folder is mounted while the program's code arrives and
  // compiles, and read back once the code has its memory (a file written into the
  // folder before then is left empty); every sync of it goes through reconcileChanged
  // (below). The program starts without waiting for it, and waits for it after its
  // first picture, before it touches a file (screen/web/backend.cpp), together with the
  // name of this tab's game in progress.
  Module.preRun = Module.preRun || [];
  Module.preInit = Module.preInit || [];
  var codeArrived = null;
  var codeReady = new Promise(function (done) { codeArrived = done; });
  Module.preInit.push(function () {
    reconcileAll = IDBFS.reconcile;
    IDBFS.reconcile = reconcileChanged;
    FS.mkdir(Folder);
    FS.mount(IDBFS, {}, Folder);
    Module.zirvanelFolderRead = Promise.all([keptNumberClaimed, codeReady.then(function () {
      return new Promise(function (done) {
        FS.syncfs(true, function (error) {
          if (error) say('Ce navigateur ne garde pas les parties : elles seront perdues en quittant la page.');
          done();
        });
      });
    })]);
  });
  var syncing = Promise.resolve();
  function persist() { return sync(false); }
  // The files the other tabs changed, brought into this one's folder.
  function refresh() { return sync(true); }
  function sync(populate) {
    syncing = syncing.then(function () {
      return new Promise(function (done) { FS.syncfs(populate, function () { done(); }); });
    });
    return syncing;
  }

  // Tabs of the page open at once share the storage, each with a copy of the folder in
  // its memory. Each writes to the storage only the files it changed itself (so that no
  // tab puts back its old copy of a file another has written since, or removes a file
  // it never knew of), and takes from it only those the others changed. known holds
  // each file's time as this tab last saw it in the storage. The program's own writes
  // reach the storage through the same syncs (its fsync).
  var known = {};
  var reconcileAll = null;
  function reconcileChanged(src, dst, callback) {
    var pushing = src.type === 'local';
    var local = pushing ? src : dst, stored = pushing ? dst : src;
    var time = function (set, path) { return set.entries[path] ? set.entries[path].timestamp.getTime() : undefined; };
    var from = {}, to = {}, moved = [];
    Object.keys(local.entries).concat(Object.keys(stored.entries), Object.keys(known)).forEach(function (path) {
      if (moved.indexOf(path) >= 0) return;
      var changedHere = time(local, path) !== known[path], changedThere = time(stored, path) !== known[path];
      if (pushing ? !changedHere : !changedThere || changedHere) return;
      moved.push(path);
      if (src.entries[path]) from[path] = src.entries[path];
      if (dst.entries[path]) to[path] = dst.entries[path];
    });
    reconcileAll({ type: src.type, db: src.db, entries: from }, { type: dst.type, db: dst.db, entries: to }, function (error) {
      if (!error) moved.forEach(function (path) {
        if (from[path]) known[path] = from[path].timestamp.getTime();
        else delete known[path];
      });
      callback(error);
    });
  }

  // ---- The game in progress of this tab: the first tab open keeps it in REPRISE.IND,
  // the next one, while the first is open, in REPRISE2.IND, and so on to REPRISE99.IND
  // (files/keepgame.h). Each name is held by a lock of the browser's, claimed by the
  // page's head and let go with the tab. The program starts without waiting for it:
  // its first picture waits for the lock with the saved games (above), and the game
  // asks for the number only after that, when it first keeps its game.
  var start = Module.zirvanelStart;
  var keptNumberClaimed = start.keptNumber.then(function (n) { Module.zirvanelKeptNumber = n; });

  // ---- Online games (screen/web/online.cpp, flow/online.cpp). The page's address
  // names the online game it plays: #partie=G&jeton=T is the invitation link of one
  // seat, #partie=G&regarder=W the link to watch, #partie=G the game whose seats this
  // device keeps. The token of every seat this device holds is kept in IndexedDB (one
  // record a game), never in the game's files, so that the address brings the device
  // back to its seats after a reload.
  var SeatBase = 'zirvanel-en-ligne', SeatStore = 'sieges';
  var link = { game: '', watch: '', tokens: [] };
  function readAddress() {
    var found = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (pair) {
      var at = pair.indexOf('=');
      if (at > 0) found[pair.slice(0, at)] = pair.slice(at + 1);
    });
    var secret = /^[0-9a-f]{32}$/;
    return { game: secret.test(found.partie || '') ? found.partie : '',
             token: secret.test(found.jeton || '') ? found.jeton : '',
             watch: secret.test(found.regarder || '') ? found.regarder : '' };
  }
  function openSeats(then) {
    if (!window.indexedDB) { then(null); return; }
    var request;
    try { request = indexedDB.open(SeatBase, 1); } catch (error) { then(null); return; }
    request.onupgradeneeded = function () { request.result.createObjectStore(SeatStore, { keyPath: 'game' }); };
    request.onsuccess = function () { then(request.result); };
    request.onerror = function () { then(null); };
  }
  // Adds the token to the game's record; then() with the tokens kept for the game, once
  // the record is on the disk. One after the other, so that two seats kept at once both
  // stay in the record. The promise is kept when then() has been called.
  var seatWork = Promise.resolve();
  function keepToken(game, token, then) {
    return seatWork = seatWork.then(function () {
      return new Promise(function (done) {
        var finished = false;
        var finish = function (tokens) {
          if (finished) return;
          finished = true;
          then(tokens);
          done();
        };
        openSeats(function (base) {
          if (base === null) { finish(token ? [token] : []); return; }
          var transaction = base.transaction(SeatStore, 'readwrite', { durability: 'strict' });
          var store = transaction.objectStore(SeatStore);
          var get = store.get(game);
          var record = null;
          get.onsuccess = function () {
            record = get.result || { game: game, tokens: [] };
            if (token && record.tokens.indexOf(token) < 0) record.tokens.push(token);
            if (token) store.put(record);
          };
          transaction.oncomplete = function () { base.close(); finish(record ? record.tokens : []); };
          transaction.onerror = transaction.onabort = function () { base.close(); finish(token ? [token] : []); };
        });
      });
    });
  }
  Module.preRun.push(function () {
    var address = readAddress();
    if (!address.game) return;
    link.game = address.game;
    link.watch = address.watch;
    // A link to watch takes no seat, whatever this device keeps for the game.
    if (address.watch) return;
    addRunDependency('en-ligne');
    keepToken(address.game, address.token, function (tokens) {
      link.tokens = tokens.slice(0, 6);
      removeRunDependency('en-ligne');
    });
  });
  // The page's own server's WebSocket; none for a page that was not served.
  function serverAddress() {
    if (!/^https?:$/.test(location.protocol)) return '';
    var path = location.pathname.replace(/[^\/]*$/, '');
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path + 'ws';
  }
  // Told to the program once: a game it leaves is not joined again at its start menu.
  var linkTold = false;
  function onlineLink() {
    if (!link.game || linkTold) return '';
    linkTold = true;
    return [link.game, link.watch || '-'].concat(link.tokens).join(' ');
  }
  function pageAddress(hash) { return location.href.replace(/#.*$/, '') + hash; }
  // The program waits for the promise before it joins the seat, so that a reload or a
  // crash once the seat is played here still finds its token.
  function keepSeat(game, token) {
    link = { game: game, watch: '', tokens: [] };
    history.replaceState(null, '', pageAddress('#partie=' + game));
    return keepToken(game, token, listGames);
  }
  function showInvitation(name, game, secret) {
    if (!name) keepWatchKey(game, secret);
    var box = document.createElement('div');
    box.className = 'invitation';
    var url = pageAddress(name ? '#partie=' + game + '&jeton=' + secret : '#partie=' + game + '&regarder=' + secret);
    var title = document.createElement('p');
    title.textContent = name ? 'Invitation pour ' + name + ' :' : 'Pour regarder la partie :';
    var anchor = document.createElement('a');
    anchor.href = url;
    anchor.textContent = url;
    anchor.target = '_blank';
    anchor.rel = 'noopener';
    var copy = document.createElement('button');
    copy.type = 'button';
    copy.textContent = 'Copier le lien';
    copy.addEventListener('mousedown', function (event) { event.preventDefault(); });
    copy.addEventListener('click', function () {
      if (!navigator.clipboard) { say('Ce navigateur ne copie pas : s\u00e9lectionnez le lien.'); return; }
      navigator.clipboard.writeText(url).then(function () { say('Le lien est copi\u00e9.'); },
                                              function () { say('Le lien n\u2019a pas pu \u00eatre copi\u00e9.'); });
    });
    box.appendChild(title);
    box.appendChild(anchor);
    box.appendChild(copy);
    box.appendChild(qrPicture(url));
    $('invitations').appendChild(box);
    $('en-ligne').hidden = false;
  }
  // The link as a QR code a phone can scan: dark modules on white, with the quiet
  // zone of four modules around, on a canvas of whole pixels a module.
  var QrModulePixels = 3, QrQuietModules = 4;
  function qrPicture(url) {
    var canvas = document.createElement('canvas');
    canvas.className = 'qr';
    if (typeof qrcode !== 'function') return canvas;
    var code = qrcode(0, 'M');
    code.addData(url);
    code.make();
    var modules = code.getModuleCount(), side = (modules + 2 * QrQuietModules) * QrModulePixels;
    canvas.width = canvas.height = side;
    var context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, side, side);
    context.fillStyle = '#000';
    for (var row = 0; row < modules; ++row)
      for (var column = 0; column < modules; ++column)
        if (code.isDark(row, column))
          context.fillRect((column + QrQuietModules) * QrModulePixels, (row + QrQuietModules) * QrModulePixels,
                           QrModulePixels, QrModulePixels);
    return canvas;
  }
  function showOnlineStatus(lines) {
    $('etat-en-ligne').textContent = lines.replace(/\n$/, '');
    $('en-ligne').hidden = false;
    if (link.game && shownGame !== link.game) {
      shownGame = link.game;
      showGames();
    }
    var turn = /^Au tour de (.*)$/m.exec(lines);
    if (shownGame && games[shownGame] && games[shownGame].state && turn) {
      games[shownGame].turnName = turn[1];
      showGames();
    }
  }
  function clearOnline() {
    $('invitations').textContent = '';
    $('etat-en-ligne').textContent = '';
    $('en-ligne').hidden = true;
    if (/^#partie=/.test(location.hash)) history.replaceState(null, '', pageAddress(''));
    link = { game: '', watch: '', tokens: [] };
    shownGame = '';
    showGames();
  }

  // ---- The list of the online games this device has seats in, beside the picture:
  // each with its players and whose turn it is (or who won), as the server tells it
  // on one connection of the list's own, a game after the other, each watched with
  // its watch key when this device made the game, else with a seat's token (nobody
  // is told of a watcher). A game the server no longer knows leaves the list and the
  // storage.
  // A click opens the game as its link does. The list is asked for once the first
  // picture is shown, when a seat is kept, and when the page is shown again.
  var games = {};       // by game: { tokens, state, turnName, unknown }
  var shownGame = '';   // the game the program plays, whose turn its status tells
  var ListAnswerMilliseconds = 5000;
  // Changes the game's record in the storage, after the changes asked for before:
  // change(store, record), with no record when the storage has none for the game.
  function changeSeatRecord(game, change) {
    seatWork = seatWork.then(function () {
      return new Promise(function (done) {
        openSeats(function (base) {
          if (base === null) { done(); return; }
          var transaction = base.transaction(SeatStore, 'readwrite');
          var store = transaction.objectStore(SeatStore);
          var get = store.get(game);
          get.onsuccess = function () { change(store, get.result); };
          transaction.oncomplete = transaction.onerror = transaction.onabort = function () { base.close(); done(); };
        });
      });
    });
  }
  function keepWatchKey(game, key) {
    changeSeatRecord(game, function (store, record) {
      if (!record || record.watch === key) return;
      record.watch = key;
      store.put(record);
    });
  }
  function forgetGame(game) {
    changeSeatRecord(game, function (store) { store.delete(game); });
  }
  // The records of the storage, each { game, tokens, watch }; then() with none when it
  // cannot be read.
  function readSeatRecords(then) {
    openSeats(function (base) {
      if (base === null) { then([]); return; }
      var all = base.transaction(SeatStore, 'readonly').objectStore(SeatStore).getAll();
      all.onsuccess = function () { base.close(); then(all.result || []); };
      all.onerror = function () { base.close(); then([]); };
    });
  }
  // Asks the server for each game in turn; then() once every game has its answer (its
  // state, gone, or unknown when the server did not answer).
  function askServer(records, then) {
    var address = serverAddress(), socket = null, next = 0, timer = 0, finished = false;
    var finish = function () {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (socket !== null) {
        socket.onopen = socket.onclose = socket.onerror = socket.onmessage = null;
        socket.close();
      }
      for (; next < records.length; ++next) games[records[next].game].unknown = true;
      then();
    };
    var ask = function () {
      clearTimeout(timer);
      if (next === records.length) { finish(); return; }
      var record = records[next];
      // A seat's token serves as a watch key: the list looks without sitting down.
      socket.send(JSON.stringify({ type: 'watch', game: record.game, key: record.watch || record.tokens[0] }));
      timer = setTimeout(finish, ListAnswerMilliseconds);
    };
    if (!address || records.length === 0 || !window.WebSocket) { finish(); return; }
    try { socket = new WebSocket(address); } catch (error) { finish(); return; }
    timer = setTimeout(finish, ListAnswerMilliseconds);
    socket.onopen = ask;
    socket.onclose = socket.onerror = finish;
    socket.onmessage = function (event) {
      var message;
      try { message = JSON.parse(event.data); } catch (error) { return; }
      var record = records[next], entry = record && games[record.game];
      if (!entry) return;
      if (message.type === 'state' && message.game === record.game) {
        entry.state = message;
        entry.turnName = message.turn >= 1 ? message.names[message.turn - 1] : '';
      } else if (message.type === 'refused' && /^no such (game|seat)$/.test(message.why)) {
        delete games[record.game];
        forgetGame(record.game);
      } else if (message.type === 'refused' || message.type === 'error') {
        entry.unknown = true;
      } else {
        return;
      }
      ++next;
      ask();
    };
  }
  var listing = false, listAgain = false;
  function listGames() {
    if (listing) { listAgain = true; return; }
    listing = true;
    readSeatRecords(function (records) {
      var asked = records.filter(function (record) { return record.tokens && record.tokens.length > 0; });
      var before = games;
      games = {};
      asked.forEach(function (record) {
        games[record.game] = { tokens: record.tokens, state: null, turnName: '', unknown: false };
        if (before[record.game] && before[record.game].state) {
          games[record.game].state = before[record.game].state;
          games[record.game].turnName = before[record.game].turnName;
        }
      });
      showGames();
      askServer(asked, function () {
        showGames();
        listing = false;
        if (listAgain) { listAgain = false; listGames(); }
      });
    });
  }
  function gameLine(entry) {
    var state = entry.state;
    if (!state) return entry.unknown ? 'partie en ligne (le serveur ne r\u00e9pond pas)' : 'partie en ligne\u2026';
    var line = state.names.join(', ');
    if (state.turn === 0 && state.winner >= 1) return line + ' \u2013 gagn\u00e9e par ' + state.names[state.winner - 1];
    if (state.turn === 0) return line + ' \u2013 termin\u00e9e';
    // The first to finish has won; the others play on.
    if (state.winner >= 1) line += ' \u2013 ' + state.names[state.winner - 1] + ' a gagn\u00e9';
    return line + ' \u2013 au tour de ' + entry.turnName;
  }
  function showGames() {
    var list = $('liste-en-ligne');
    list.textContent = '';
    Object.keys(games).forEach(function (game) {
      var item = document.createElement('li');
      item.dataset.partie = game;
      var text = gameLine(games[game]);
      if (game === shownGame) {
        item.className = 'affichee';
        item.textContent = text + ' (ici)';
      } else {
        item.appendChild(listButton(text, 'ouvrir', function () { openGame(game); }));
      }
      list.appendChild(item);
    });
    $('mes-parties').hidden = list.children.length === 0;
  }
  function openGame(game) {
    history.replaceState(null, '', pageAddress('#partie=' + game));
    location.reload();
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible' && firstFrame === false) listGames();
  });

  // ---- The picture, laid out by the page (web/shell.html): between whole factors the
  // program works the canvas's pixels out (screen/web/scale.cpp), into its memory.
  var screen = start.screen;
  var source = screen.source, sourceContext = screen.sourceContext;
  var sourcePointer = 0;  // where the game's picture is, RGBA, in the program's memory
  function scaleRows(first, count) {
    var view = screen.view();
    if (view.image === null || view.image.data.buffer !== HEAPU8.buffer) {
      var at = Module._WebScaleTo(view.width, view.height);
      view.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, at, view.width * view.height * 4),
                                 view.width, view.height);
    }
    var rows = Module._WebScaleRows(sourcePointer, first, count);
    var top = Math.floor(rows / 65536), bottom = rows % 65536;
    if (rows > 0) screenContext.putImageData(view.image, 0, 0, 0, top, view.width, bottom - top);
  }

  var image = null;
  function paint(pixels, firstRow, rowCount) {
    if (image === null || image.data.buffer !== HEAPU8.buffer || image.pointer !== pixels) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, Width * Height * 4), Width, Height);
      image.pointer = pixels;
      sourcePointer = pixels;
      screen.scaleRows = scaleRows;
    }
    sourceContext.putImageData(image, 0, 0, 0, firstRow, Width, rowCount);
    if (screen.view().width === 0) screen.fit();  // the first picture came before the page's first layout
    else screen.showRows(firstRow, rowCount);
    if (firstFrame) {
      firstFrame = false;
      // The page drew the game's first picture itself when it could (web/shell.html).
      if (screen.firstPicture === null) performance.mark('zirvanel-first-frame');
      performance.mark('zirvanel-program-frame');
      screen.firstPicture = screen.firstRows = null;
      document.documentElement.classList.remove('avant-image');
      keepPageOffline();
      setTimeout(listGames);
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(function () {});
  }

  // ---- The end of the program, and a crash shown the same plain way.
  function showEnd(code, report) {
    if (ended) return;
    ended = true;
    askText(false);
    // Of the page only what still works stays: the words and the button that starts again.
    if ($('fichiers').open) $('fichiers').close();
    $('jeu').hidden = true;
    $('panneau').hidden = true;
    $('fin-texte').textContent = report ? 'Le jeu s\u2019est arr\u00eat\u00e9.' : 'Le jeu est termin\u00e9.';
    $('fin-rapport').textContent = report;
    $('fin-rapport').hidden = !report;
    $('fin').hidden = false;
    $('recommencer').focus();
  }
  Module.onAbort = function () {
    if (servedAsFile()) return;
    showEnd(-1, 'Le jeu n\u2019a pas pu d\u00e9marrer ou s\u2019est arr\u00eat\u00e9 sur une erreur interne.');
  };
  $('recommencer').addEventListener('click', function () { location.reload(); });

  // The picture is the game's 640x480 one as it was painted, before any scaling.
  Module.zirvanelPage = { paint: paint, showEnd: showEnd, toggleFullscreen: toggleFullscreen, askText: askText,
                         say: say, picture: source, serverAddress: serverAddress, onlineLink: onlineLink,
                         keepSeat: keepSeat, showInvitation: showInvitation, showOnlineStatus: showOnlineStatus,
                         clearOnline: clearOnline };

  // ---- On-screen keys: a key byte each. A click or a tap leaves the focus where it
  // was, so that the keyboard keeps going to the game; Tab reaches every button.
  function press(byte) { if (!ended && Module._WebPressKey) Module._WebPressKey(byte); }
  function typeCharacter(unicode) { if (!ended && Module._WebTypeCharacter) Module._WebTypeCharacter(unicode); }
  Array.prototype.forEach.call(document.querySelectorAll('button'), function (button) {
    button.addEventListener('mousedown', function (event) { event.preventDefault(); });
  });
  Array.prototype.forEach.call(document.querySelectorAll('[data-touche]'), function (button) {
    button.addEventListener('click', function () {
      press(Number(button.dataset.touche));
      if (button.dataset.touche === '13') clearText();
    });
  });
  $('plein-ecran').addEventListener('click', toggleFullscreen);

  // The game reads the keys of the whole page; these are the page's own: every key
  // while the list of saved games is open (Escape closes it), Tab that goes from
  // button to button, and Enter or space on the button that has the focus (Escape
  // leaves it, and so does a click on the picture).
  function keepPageKeys(event) {
    var focused = document.activeElement;
    var onButton = focused !== null && focused.tagName === 'BUTTON';
    if (onButton && event.key === 'Escape' && !$('fichiers').open) focused.blur();
    if ($('fichiers').open || event.key === 'Tab' || (onButton && (event.key === 'Enter' || event.key === ' ')))
      event.stopPropagation();
  }
  window.addEventListener('keydown', keepPageKeys, true);
  screenCanvas.addEventListener('mousedown', function () {
    if (document.activeElement !== null && document.activeElement.tagName === 'BUTTON') document.activeElement.blur();
  }, true);

  // ---- The picture takes clicks and taps (screen/web/input.cpp): its right click
  // and a long press are the game's, not the browser's menu.
  screenCanvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // ---- The text field: shown, with the focus, while the game asks for a name or a
  // file name (screen/web/backend.cpp), so that a phone brings up its keyboard. What is
  // typed into it goes to the game as key presses (a removed character as Backspace),
  // Enter ends the line. When the game has its text, the keyboard goes back to it.
  var field = $('texte');
  var typed = '';
  function clearText() { field.value = ''; typed = ''; }
  // A file dialog may load what another tab has saved or kept meanwhile.
  function askText(asked) {
    if (asked) refresh();
    clearText();
    $('saisie').hidden = !asked;
    if (asked) field.focus({ preventScroll: true });
    else if (document.activeElement === field) field.blur();
  }
  field.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      press(13);
      clearText();
    }
  });
  field.addEventListener('keyup', function (event) { event.stopPropagation(); });
  field.addEventListener('input', function () {
    var now = Array.from(field.value), before = Array.from(typed);
    var same = 0;
    while (same < before.length && same < now.length && before[same] === now[same]) ++same;
    for (var i = before.length; i > same; --i) press(8);
    for (var j = same; j < now.length; ++j) typeCharacter(now[j].codePointAt(0));
    typed = field.value;
  });

  // ---- Game files: every saved game offered as a .IND to keep, exactly its bytes.
  function savedGames() {
    return FS.readdir(Folder).filter(function (name) {
      return /\.ind$/i.test(name) && name.toUpperCase() !== TemplateName &&
             FS.isFile(FS.stat(Folder + '/' + name).mode);
    }).sort();
  }
  var links = [];
  function listSavedGames() {
    links.forEach(function (url) { URL.revokeObjectURL(url); });
    links = [];
    var list = $('liste-parties');
    list.textContent = '';
    var names = savedGames();
    names.forEach(function (name) {
      var bytes = FS.readFile(Folder + '/' + name);
      var url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      links.push(url);
      var item = document.createElement('li');
      var link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = name;
      item.appendChild(link);
      item.appendChild(document.createTextNode(' (' + bytes.length + ' octets)'));
      item.appendChild(listButton('Supprimer', 'supprimer', function () { askDeletion(item, name); }));
      list.appendChild(item);
    });
    $('aucune-partie').hidden = names.length > 0;
  }
  function listButton(text, kind, action) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = kind;
    button.textContent = text;
    button.addEventListener('click', action);
    return button;
  }
  // A save is deleted only once the question under its name is answered yes.
  function askDeletion(item, name) {
    var question = document.createElement('span');
    question.className = 'question';
    question.textContent = ' Supprimer ' + name + ' ?';
    var no = listButton('Non', 'non', function () {
      question.remove();
      item.querySelector('.supprimer').hidden = false;
      item.querySelector('.supprimer').focus();
    });
    question.appendChild(listButton('Oui', 'oui', function () { deleteSavedGame(name); }));
    question.appendChild(no);
    item.querySelector('.supprimer').hidden = true;
    item.appendChild(question);
    no.focus();
  }
  function deleteSavedGame(name) {
    try {
      FS.unlink(Folder + '/' + name);
    } catch (error) {
      say(name + ' n’a pas pu être supprimé.');
      return;
    }
    persist().then(function () {
      say(name + ' est supprimé.');
      listSavedGames();
      $('fermer').focus();
    });
  }
  $('telecharger').addEventListener('click', function () {
    refresh().then(function () {
      listSavedGames();
      $('fichiers').showModal();
    });
  });
  $('fermer').addEventListener('click', function () { $('fichiers').close(); });
  // A click beside the list, on the shade over the page, closes it.
  $('fichiers').addEventListener('click', function (event) {
    var box = this.getBoundingClientRect();
    if (event.target === this && (event.clientX < box.left || event.clientX > box.right ||
                                  event.clientY < box.top || event.clientY > box.bottom)) this.close();
  });

  // An imported file is stored under a name the game's dialog can take, and never in
  // place of a file already there; the game's own reader judges it when it is loaded.
  var MaxImportBytes = 1 << 20;
  function freeName(name) {
    var base = name.slice(0, -4).toUpperCase().replace(/[^A-Z0-9_-]/g, '_').slice(0, 40) || 'PARTIE';
    var taken = FS.readdir(Folder).map(function (n) { return n.toUpperCase(); });
    var candidate = base + '.IND';
    for (var n = 2; taken.indexOf(candidate) >= 0; ++n) candidate = base + '-' + n + '.IND';
    return candidate;
  }
  $('importer').addEventListener('click', function () { $('importer-fichier').click(); });
  $('importer-fichier').addEventListener('change', function () {
    var file = this.files[0];
    this.value = '';
    if (!file) return;
    if (!/\.ind$/i.test(file.name)) { say('Seuls les fichiers .IND peuvent \u00eatre import\u00e9s.'); return; }
    if (file.size > MaxImportBytes) { say('Ce fichier est trop grand pour une partie.'); return; }
    file.arrayBuffer().then(function (buffer) {
      var name = freeName(file.name);
      FS.writeFile(Folder + '/' + name, new Uint8Array(buffer));
      return persist().then(function () {
        say('Import\u00e9 sous le nom ' + name + ' : chargez-le avec C.');
      });
    }).catch(function () { say('Le fichier n\u2019a pas pu \u00eatre lu.'); });
  });

  // ---- Opened as a file, the page cannot load the program's parts: it says how to
  // serve it, and the program never starts.
  function servedAsFile() { return location.protocol === 'file:'; }
  if (servedAsFile()) {
    $('jeu').hidden = true;
    $('panneau').hidden = true;
    $('servir').hidden = false;
    Module.preRun.push(function () { addRunDependency('servie'); });
  }

  // ---- The program's code, asked for by the page's head as soon as it is read (its
  // preload link) and compiled there as it comes.
  var CodeFile = 'index.wasm';
  var codeCopy = null;
  Module.instantiateWasm = function (imports, receive) {
    start.code.then(function (code) {
      if (keepOwnCopies) codeCopy = start.codeCopy;
      start.codeCopy = null;
      return WebAssembly.instantiate(code, imports).then(function (instance) {
        receive(instance, code);
        codeArrived();
      });
    }).catch(function (error) { abort(error); });
    return {};
  };

  // ---- Once opened, the page plays on without the network: its service worker keeps
  // each of the page's files as it passes (web/service-worker.js). A first visit passes
  // it none, so the page keeps what its own load brought, the page, its script and the
  // program's code, then registers the worker: nothing is asked for twice, even from a host that
  // lets the browser keep nothing. All of it waits for the first frame. Browsers run a
  // worker only over http(s).
  function keepPageOffline() {
    if (!offline) return;
    var kept = Promise.resolve(), text = pageCopy, code = codeCopy, script = scriptCopy;
    pageCopy = codeCopy = scriptCopy = null;
    if (keepOwnCopies && code !== null) {
      kept = caches.open('zirvanel-page').then(function (cache) {
        var page = function () { return new Response(text, { headers: { 'Content-Type': 'text/html; charset=utf-8' } }); };
        return Promise.all([cache.put(new URL('./', location.href).href, page()),
                            cache.put(new URL('index.html', location.href).href, page()),
                            cache.put(new URL(CodeFile, location.href).href, code),
                            cache.put(new URL(start.scriptFile, location.href).href, script)]);
      });
    }
    kept.catch(function () {}).then(function () {
      return navigator.serviceWorker.register('service-worker.js');
    }).catch(function () {});
  }

  // The page is laid out once it has been read, while the program's code is readied,
  // not in the middle of reading it.
  setTimeout(screen.fit);
})();
