// The page around the game (emscripten's --pre-js): the saved games' folder in the
// browser's storage, the picture on the canvas scaled to the page, the on-screen
// keys, the text field of touch screens, the download and import of game files, and
// the panel that says the program has ended. The game's own keyboard and picture
// come through screen/web/backend.cpp and screen/web/input.cpp.
(function () {
  'use strict';
  var Width = 640, Height = 480;
  var Folder = '/parties';
  var TemplateName = 'ZIRVAN2.IND';
  // Below this share of the space a whole factor leaves, the picture fills the space
  // instead: drawn at the next whole factor, then smoothly reduced.
  var WholeShare = 0.8;

  var $ = function (id) { return document.getElementById(id); };
  var screenCanvas = $('ecran');
  var screenContext = screenCanvas.getContext('2d', { alpha: false });
  var source = document.createElement('canvas');
  source.width = Width;
  source.height = Height;
  var sourceContext = source.getContext('2d', { alpha: false });
  var factor = 1;       // device pixels a picture pixel in the canvas itself
  var whole = true;     // the canvas is the picture as it is, enlarged by the browser
  var firstFrame = true;
  var ended = false;

  function say(text) { $('message').textContent = text; }

  // ---- Saved games: the folder is mounted and read back before the program starts.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(Folder);
    FS.mount(IDBFS, {}, Folder);
    addRunDependency('parties');
    FS.syncfs(true, function (error) {
      if (error) say('Ce navigateur ne garde pas les parties : elles seront perdues en quittant la page.');
      removeRunDependency('parties');
    });
  });
  var syncing = Promise.resolve();
  function persist() {
    syncing = syncing.then(function () {
      return new Promise(function (done) { FS.syncfs(false, function () { done(); }); });
    });
    return syncing;
  }

  // ---- The picture.
  function fit() {
    var area = $('cadre').getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.min(area.width * ratio / Width, area.height * ratio / Height);
    var k = Math.floor(scale);
    whole = k >= 1 && k >= WholeShare * scale;
    var shown = whole ? k : scale;
    factor = whole ? 1 : k + 1;
    if (screenCanvas.width !== Width * factor) {
      screenCanvas.width = Width * factor;
      screenCanvas.height = Height * factor;
    }
    screenCanvas.style.width = (Width * shown / ratio) + 'px';
    screenCanvas.style.height = (Height * shown / ratio) + 'px';
    screenCanvas.style.imageRendering = whole ? 'pixelated' : 'auto';
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(source, 0, 0, Width * factor, Height * factor);
  }
  window.addEventListener('resize', fit);
  if (window.ResizeObserver) new ResizeObserver(fit).observe($('cadre'));

  var image = null;
  function paint(pixels, firstRow, rowCount) {
    if (image === null || image.data.buffer !== HEAPU8.buffer || image.pointer !== pixels) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, Width * Height * 4), Width, Height);
      image.pointer = pixels;
    }
    sourceContext.putImageData(image, 0, 0, 0, firstRow, Width, rowCount);
    if (whole) {
      screenContext.putImageData(image, 0, 0, 0, firstRow, Width, rowCount);
    } else {
      screenContext.drawImage(source, 0, firstRow, Width, rowCount,
                              0, firstRow * factor, Width * factor, rowCount * factor);
    }
    if (firstFrame) {
      firstFrame = false;
      performance.mark('zirvanel-first-frame');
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
    $('jeu').hidden = true;
    $('fin-texte').textContent = report ? 'Le jeu s\u2019est arr\u00eat\u00e9.' : 'Le jeu est termin\u00e9.';
    $('fin-rapport').textContent = report;
    $('fin-rapport').hidden = !report;
    $('fin').hidden = false;
    $('recommencer').focus();
  }
  Module.onAbort = function () {
    showEnd(-1, 'Le jeu n\u2019a pas pu d\u00e9marrer ou s\u2019est arr\u00eat\u00e9 sur une erreur interne.');
  };
  $('recommencer').addEventListener('click', function () { location.reload(); });

  Module.zirvanelPage = { paint: paint, showEnd: showEnd, toggleFullscreen: toggleFullscreen };

  // ---- On-screen keys: a key byte each. Buttons never take the focus, so that the
  // keyboard's Enter and space keep going to the game.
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

  // ---- The picture takes clicks and taps (screen/web/input.cpp): its right click
  // and a long press are the game's, not the browser's menu.
  screenCanvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // ---- The text field of touch screens: what is typed into it goes to the game as
  // key presses (a removed character as Backspace), Enter ends the line.
  var field = $('texte');
  var typed = '';
  function clearText() { field.value = ''; typed = ''; }
  function showTextField() { $('saisie').hidden = false; }
  if (window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches) showTextField();
  window.addEventListener('touchstart', showTextField, { passive: true, once: true });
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
  $('telecharger').addEventListener('click', function () {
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
      list.appendChild(item);
    });
    $('aucune-partie').hidden = names.length > 0;
    $('fichiers').showModal();
  });
  $('fermer').addEventListener('click', function () { $('fichiers').close(); });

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

  fit();
})();
