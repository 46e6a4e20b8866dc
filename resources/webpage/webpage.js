// The page's behaviour: the views of the map, the panel of the place under
// the pointer or the focus, the search and the results table.  Every
// colour, class and share comes written by the atlas in the data block;
// the script only shows them.
(function () {
  "use strict";
  var datos = JSON.parse(document.getElementById("datos").textContent);
  var partidos = datos.partidos;
  var lugares = datos.lugares;
  var rutas = document.getElementById("lugares").children;
  var panel = document.getElementById("panel");
  var vista = null;
  var fijo = -1;
  var activo = -1;

  // Place rows: [key, name, parties, votes, votes text, shares text,
  // first share, total votes, total text, participation text,
  // participation, margin text, margin].
  function nombre(i) {
    return lugares[i][1];
  }

  function nombreAccesible(i) {
    var l = lugares[i];
    if (l[2][0] < 0) return nombre(i) + ": sin resultados";
    return nombre(i) + ": primer lugar " + partidos[l[2][0]][0] + ", " + l[5][0];
  }

  function elemento(etiqueta, texto, clase) {
    var e = document.createElement(etiqueta);
    if (texto !== undefined) e.textContent = texto;
    if (clase) e.className = clase;
    return e;
  }

  function muestra(color) {
    var s = elemento("span", undefined, "muestra");
    s.style.background = color;
    s.setAttribute("aria-hidden", "true");
    return s;
  }

  // --- panel
  function mostrar(i) {
    if (i < 0 || i === activo) return;
    if (activo >= 0) rutas[activo].classList.remove("activo");
    activo = i;
    rutas[i].classList.add("activo");
    var l = lugares[i];
    panel.textContent = "";
    panel.appendChild(elemento("h2", nombre(i)));
    var tabla = elemento("table");
    var lugarTexto = ["Primer lugar", "Segundo lugar", "Tercer lugar"];
    for (var r = 0; r < 3; r++) {
      if (l[2][r] < 0) continue;
      var fila = elemento("tr");
      var celda = elemento("td");
      celda.appendChild(muestra(partidos[l[2][r]][1]));
      celda.appendChild(document.createTextNode(partidos[l[2][r]][0]));
      celda.title = lugarTexto[r];
      fila.appendChild(celda);
      fila.appendChild(elemento("td", l[4][r] + " votos", "n"));
      fila.appendChild(elemento("td", l[5][r], "n"));
      tabla.appendChild(fila);
    }
    panel.appendChild(tabla);
    panel.appendChild(elemento("p", "Participación: " + l[9]));
    panel.appendChild(elemento("p", "Margen: " + l[11] + " pts"));
    if (vista.clases) panel.appendChild(elemento("p", vista.nombre + ": " + vista.clases[i]));
    if (fijo === i) panel.appendChild(elemento("p", "Lugar fijado; Esc lo suelta.", "aviso"));
  }

  function fijar(i) {
    if (fijo >= 0) rutas[fijo].classList.remove("fijo");
    fijo = fijo === i ? -1 : i;
    if (fijo >= 0) rutas[fijo].classList.add("fijo");
    activo = -1;
    mostrar(i);
  }

  function indice(objetivo) {
    return objetivo && objetivo.parentNode === rutas[0].parentNode
      ? Array.prototype.indexOf.call(rutas, objetivo) : -1;
  }

  function enlazarMapa() {
    var grupo = rutas[0].parentNode;
    for (var i = 0; i < rutas.length; i++) {
      rutas[i].setAttribute("tabindex", "0");
      rutas[i].setAttribute("role", "button");
      rutas[i].setAttribute("aria-label", nombreAccesible(i));
    }
    grupo.addEventListener("mouseover", function (ev) {
      if (fijo < 0) mostrar(indice(ev.target));
    });
    // Focus and key listeners sit on the HTML box around the drawing: an
    // SVG element that listens to focus events becomes a tab stop itself.
    var caja = document.getElementById("mapa").parentNode;
    caja.addEventListener("focusin", function (ev) {
      if (fijo < 0) mostrar(indice(ev.target));
    });
    grupo.addEventListener("click", function (ev) {
      var i = indice(ev.target);
      if (i >= 0) fijar(i);
    });
    caja.addEventListener("keydown", function (ev) {
      var i = indice(ev.target);
      if (i < 0) return;
      if (ev.key === "Enter" || ev.key === " ") {
        ev.preventDefault();
        fijar(i);
      }
    });
    document.addEventListener("keydown", function (ev) {
      if (ev.key === "Escape" && fijo >= 0) fijar(fijo);
    });
  }

  // --- views
  var SVG = "http://www.w3.org/2000/svg";

  function svg(etiqueta, atributos) {
    var e = document.createElementNS(SVG, etiqueta);
    for (var a in atributos) e.setAttribute(a, atributos[a]);
    return e;
  }

  // Places striped over their fill (ties on the margin view), as the map
  // tab stripes them: 8-pixel tiles, stripes rising to the right.
  function rayar(v) {
    var defs = document.getElementById("rayados");
    defs.textContent = "";
    (v.rayas || []).forEach(function (r, k) {
      var patron = svg("pattern", {id: "raya-" + k, patternUnits: "userSpaceOnUse",
                                   width: 16, height: 16});
      patron.appendChild(svg("rect", {width: 16, height: 16, fill: v.colores[v.relleno[r[0]]]}));
      patron.appendChild(svg("path", {d: "M0 16L16 0M-4 4L4-4M12 20L20 12", stroke: r[1],
                                      "stroke-width": 4.2}));
      defs.appendChild(patron);
      rutas[r[0]].setAttribute("fill", "url(#raya-" + k + ")");
    });
  }

  function ponerVista(v) {
    var antes = vista;
    vista = v;
    // The drawing is written in the first view's colours.
    if (antes)
      for (var i = 0; i < rutas.length; i++) rutas[i].setAttribute("fill", v.colores[v.relleno[i]]);
    rayar(v);
    document.getElementById("leyenda-titulo").textContent = v.nombre + ": " + v.titulo;
    var filas = document.getElementById("leyenda-filas");
    filas.textContent = "";
    v.leyenda.forEach(function (f) {
      var li = elemento("li");
      li.appendChild(muestra(f[0]));
      li.appendChild(document.createTextNode(f[1] + (f[2] >= 0 ? " (" + f[2] + ")" : "")));
      filas.appendChild(li);
    });
    var mostrado = activo;
    activo = -1;
    if (mostrado >= 0) mostrar(mostrado);
  }

  function enlazarVistas() {
    var campo = document.getElementById("vistas");
    datos.vistas.forEach(function (v) {
      var etiqueta = elemento("label");
      var boton = elemento("input");
      boton.type = "radio";
      boton.name = "vista";
      boton.value = v.id;
      boton.checked = v.id === datos.vista;
      boton.addEventListener("change", function () { ponerVista(v); });
      etiqueta.appendChild(boton);
      etiqueta.appendChild(document.createTextNode(" " + v.nombre));
      campo.appendChild(etiqueta);
    });
    vista = datos.vistas.filter(function (v) { return v.id === datos.vista; })[0] || datos.vistas[0];
    ponerVista(vista);
  }

  // --- search: names without accents or case, or a section's number
  function llano(texto) {
    return texto.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().trim();
  }

  function enlazarBusqueda() {
    var entrada = document.getElementById("buscar");
    var lista = document.getElementById("hallados");
    var aviso = document.getElementById("aviso-busqueda");
    var llanos = lugares.map(function (l) { return llano(l[1]); });
    function elegir(i) {
      if (fijo !== i) fijar(i);
      rutas[i].focus();
    }
    function buscar() {
      var q = llano(entrada.value);
      lista.textContent = "";
      if (!q) { aviso.textContent = ""; return []; }
      var hallados = [];
      var numero = /^\d+$/.test(q) ? Number(q) : NaN;
      for (var i = 0; i < lugares.length && hallados.length < 10; i++)
        if (lugares[i][0] === numero || llanos[i].indexOf(q) >= 0) hallados.push(i);
      hallados.forEach(function (i) {
        var li = elemento("li");
        var b = elemento("button", nombre(i));
        b.type = "button";
        b.addEventListener("click", function () { elegir(i); });
        li.appendChild(b);
        lista.appendChild(li);
      });
      aviso.textContent = hallados.length ? hallados.length + " lugares encontrados" : "Ningún lugar coincide";
      return hallados;
    }
    entrada.addEventListener("input", buscar);
    entrada.addEventListener("keydown", function (ev) {
      if (ev.key !== "Enter") return;
      var hallados = buscar();
      if (hallados.length) elegir(hallados[0]);
    });
  }

  // --- results table
  var columnas = [
    ["Clave", function (l) { return l[0]; }, function (l) { return String(l[0]); }],
    ["Lugar", function (l) { return llano(l[1]); }, function (l) { return l[1]; }],
    ["Primer lugar", function (l) { return l[2][0] < 0 ? "" : partidos[l[2][0]][0]; }, null],
    ["Votos", function (l) { return l[3][0]; }, function (l) { return l[4][0]; }],
    ["%", function (l) { return l[6]; }, function (l) { return l[5][0]; }],
    ["Segundo lugar", function (l) { return l[2][1] < 0 ? "" : partidos[l[2][1]][0]; }, null],
    ["Tercer lugar", function (l) { return l[2][2] < 0 ? "" : partidos[l[2][2]][0]; }, null],
    ["Votos totales", function (l) { return l[7]; }, function (l) { return l[8]; }],
    ["Participación", function (l) { return l[10]; }, function (l) { return l[9]; }],
    ["Margen (pts)", function (l) { return l[12]; }, function (l) { return l[11]; }]
  ];

  function enlazarTabla() {
    var tabla = document.getElementById("tabla");
    var cabecera = tabla.tHead.rows[0];
    var cuerpo = tabla.tBodies[0];
    columnas[1][0] = datos.nivel;
    var filas = lugares.map(function (l) {
      var tr = document.createElement("tr");
      columnas.forEach(function (c, k) {
        var td = document.createElement(k === 1 ? "th" : "td");
        if (k === 1) td.scope = "row";
        td.textContent = c[2] ? c[2](l) : c[1](l);
        if (k >= 3 && c[2]) td.className = "n";
        tr.appendChild(td);
      });
      return tr;
    });
    var trozo = document.createDocumentFragment();
    filas.forEach(function (tr) { trozo.appendChild(tr); });
    cuerpo.appendChild(trozo);
    columnas.forEach(function (c, k) {
      var th = elemento("th");
      th.scope = "col";
      var b = elemento("button", c[0]);
      b.type = "button";
      b.addEventListener("click", function () {
        var subir = th.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(cabecera.cells, function (o) { o.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", subir ? "ascending" : "descending");
        var orden = lugares.map(function (l, i) { return i; });
        orden.sort(function (a, b) {
          var x = c[1](lugares[a]), y = c[1](lugares[b]);
          // Places without a value go last either way.
          if (x === null || x === "") return y === null || y === "" ? a - b : 1;
          if (y === null || y === "") return -1;
          var d = x < y ? -1 : x > y ? 1 : 0;
          return (subir ? d : -d) || a - b;
        });
        var trozo = document.createDocumentFragment();
        orden.forEach(function (i) { trozo.appendChild(filas[i]); });
        cuerpo.appendChild(trozo);
      });
      th.appendChild(b);
      cabecera.appendChild(th);
    });
  }

  // The drawing arrives painted in the first view; the legend joins it
  // before the first frame, and the rest (names, search, table) once that
  // frame is on screen.  data-dibujado tells when the map was drawn,
  // data-listo when the page answers to everything.
  enlazarVistas();
  requestAnimationFrame(function () {
    setTimeout(function () {
      document.documentElement.setAttribute("data-dibujado", String(performance.now()));
      enlazarMapa();
      enlazarBusqueda();
      enlazarTabla();
      document.documentElement.setAttribute("data-listo", String(performance.now()));
    }, 0);
  });
})();
